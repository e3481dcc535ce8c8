// The receive commands of the main window: all accounts, one account, and the auto-receive
// timer. The conversation itself is zel::ReceiveAccount (core/receive/retrieval.h).

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "core/qtext.h"
#include "core/receive/accounts.h"
#include "core/receive/retrieval.h"
#include "core/settings/families.h"
#include "core/settings/settings_keys.h"
#include "ui/frmnew.h"
#include "ui/frmpopup.h"
#include "ui/frmzel.h"
#include "ui/startup.h"

namespace keys = zel::keys;

// Rebuilds the receive submenu from the POP setting lines, one action per account in setting
// order. Each action carries its position as data and in its click, and RunReceive hands that
// position to ReceiveAccount as the account to fetch. With no accounts the submenu is disabled.
void TFrmZel::BuildReceiveMenu() {
    mnRecieve->clear();
    int index = 0;
    for (const zel::SettingLine& line : zel::PopLines(Settings)) {
        const std::string name = zel::ParsePopRecord(line.value).name;
        QAction* item = mnRecieve->addAction(zel::Q(name));
        item->setData(index);
        // index is captured by value, so each action keeps its own position and not the loop's
        // last one.
        connect(item, &QAction::triggered, this, [this, index] { ReceiveAccountClick(index); });
        ++index;
    }
    mnRecieve->setEnabled(index > 0);
}

void TFrmZel::mnRecieveAllClick() {
    // ReceiveSelector is kReceiveIdle except while RunReceive runs, so a click or timer trigger
    // during a receive does nothing.
    if (ReceiveSelector != kReceiveIdle) return;
    if (FrmNew) FrmNew->show();
    ReceiveSelector = kReceiveAll;
    RunReceive();
}

void TFrmZel::ReceiveAccountClick(int index) {
    // The position must stay below kReceiveIdle, since the one-byte selector would otherwise hold
    // a value read as the idle marker.
    if (ReceiveSelector != kReceiveIdle || index < 0 || index >= kReceiveIdle) return;
    if (FrmNew) FrmNew->show();
    ReceiveSelector = static_cast<std::uint8_t>(index);
    RunReceive();
}

void TFrmZel::mnAutoRecieveClick() {
    if (mnAutoRecieve->isChecked())
        Timer1->start();
    else
        Timer1->stop();
}

void TFrmZel::RunReceive() {
    ReceiveStatus.clear();
    // FrmNew reads ReceiveSelector each time it asks, so the answer turns false once the run below
    // resets it.
    if (FrmNew) FrmNew->ReceiveRunning = [this] { return ReceiveSelector != kReceiveIdle; };
    // Worked out from TempDir on the first run only, then kept for later runs.
    if (HeaderLogPath.empty()) HeaderLogPath = Settings.Get(keys::TempDir) + "/header.log";
    zel::ReceiveContext ctx;
    ctx.dm = &DM1;
    ctx.settings = &Settings;
    ctx.remember = &Settings;
    ctx.credentials = &Credentials;
    ctx.headerLogPath = HeaderLogPath;
    ctx.tenpDir = Settings.Get(keys::TenpDir);
    ctx.programFolder = ProgramFolder;
    ctx.status = [](const std::string& text) {
        if (FrmNew) FrmNew->SetStatusText(text);
    };
    ctx.accountStarting = [] {
        if (FrmPopup) FrmPopup->ResetPopupList();
    };
    ctx.messagesWaiting = [] {
        if (FrmNew && FrmNew->Count() > 0) FrmNew->AddNewMail(-1, "");
    };
    ctx.newMail = [](const zel::NewMessage& m) {
        if (FrmNew) FrmNew->AddNewMail(m.id, m.subject);
    };
    ctx.popup = [](std::int64_t id, const std::string& subject) {
        if (FrmPopup) FrmPopup->Announce(id, {subject});
    };
    // On any exception the selector goes back to idle and the status so far is shown before
    // rethrowing, so a failed run does not block every later receive.
    try {
        std::vector<zel::AccountResult> results;
        if (ReceiveSelector == kReceiveAll) {
            results = zel::ReceiveAll(ctx);
        } else if (auto r = zel::ReceiveAccount(ctx, ReceiveSelector)) {
            results.push_back(std::move(*r));
        }
        ReceiveStatus = zel::ReceiveStatus(results);
        if (!results.empty() && Connected()) RefreshMailList(false);
    } catch (...) {
        ReceiveSelector = kReceiveIdle;
        if (FrmNew) FrmNew->SetStatusText(ReceiveStatus);
        throw;
    }
    if (FrmNew) FrmNew->SetStatusText(ReceiveStatus);
    ReceiveSelector = kReceiveIdle;
}

// Runs a full receive when the clock's minute is a multiple of Interval (default 15) and the
// cooldown has reached zero. For example, with interval 15 at 10:30, 30 % 15 == 0, so the receive
// starts and the cooldown becomes 60. Each tick lowers the cooldown by one, so the next ticks in
// that minute trigger nothing. An interval of 0 or less never triggers. CurrentTime, when set,
// gives the time in place of the system clock.
void TFrmZel::Timer1Timer() {
    if (!Connected()) return;
    const auto interval = Settings.GetInt(keys::Interval).value_or(15);
    if (ReceiveCooldown > 0) --ReceiveCooldown;
    const QTime now = CurrentTime ? CurrentTime() : QTime::currentTime();
    if (interval <= 0 || now.minute() % interval != 0 || ReceiveCooldown != 0) return;
    ReceiveCooldown = 60;
    mnRecieveAll->trigger();
}
