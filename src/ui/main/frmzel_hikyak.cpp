// The main window's watch over mail handed to hikyak: each row waits as 送信中 until its
// hikyak has ended (core/compose/hikyak_jobs.h).

#include <QTimer>

#include "core/compose/hikyak_jobs.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/shared/msgbox.h"

void TFrmZel::WatchHikyakSends() {
    if (!HikyakTimer) {
        HikyakTimer = new QTimer(this);
        HikyakTimer->setObjectName(QStringLiteral("HikyakTimer"));
        HikyakTimer->setInterval(1000);
        connect(HikyakTimer, &QTimer::timeout, this, [this] { SettleHikyakSends(); });
    }
    HikyakTimer->start();
}

void TFrmZel::SettleHikyakSends() {
    const std::string folder = ProgramFolder + "hikyak";
    if (!zel::HikyakSendsPending(folder)) {
        HikyakTimer->stop();
        return;
    }
    // A store out of reach leaves the rows for a later tick.
    if (!Connected()) return;
    std::vector<zel::HikyakEnd> ended;
    try {
        ended = zel::SettleHikyakSends(DM1, folder);
    } catch (const std::exception&) {
        return;
    }
    if (ended.empty()) return;
    RefreshMailList(false);
    for (const zel::HikyakEnd& end : ended) {
        if (end.sent) continue;
        zel::ui::MessageBox(
            zel::text::kHikyakNotSent + (end.reason.empty() ? std::string() : "\n" + end.reason),
            zel::text::kErrorCaption, zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Error);
    }
}
