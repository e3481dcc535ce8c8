// Sending the shown tab: straight over SMTP ("送信"), or through a request file handed to the
// hikyak program ("送信(hikyak)"). Either way a sent message becomes a row of folder 2 with
// state 4, its attachments are copied into TenpDir, and the tab closes.

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <chrono>
#include <exception>
#include <future>

#include "core/compose/send.h"
#include "core/qtext.h"
#include "core/settings/settings_keys.h"
#include "core/settings/split_bar.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "ui/errors.h"
#include "ui/frmmeg1.h"
#include "ui/frmzel.h"
#include "ui/msgbox.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;

namespace {

// The Smtp piece at the sender's position; "" when there is none.
std::string HostOfSender(const zel::Settings& settings, int senderIndex) {
    const std::vector<std::string> hosts = zel::SplitBar(settings.Get(keys::Smtp), '|');
    if (senderIndex < 0 || senderIndex >= static_cast<int>(hosts.size())) return {};
    return hosts[static_cast<std::size_t>(senderIndex)];
}

// Asks before sending; true for OK.
bool ConfirmSend(const std::string& subject, const std::string& attachments, const char* caption) {
    std::string question = zel::text::kSendQuestion + subject;
    if (!attachments.empty()) question += zel::text::kSendAttachmentsLabel + attachments;
    return zel::ui::MessageBox(question, caption, zel::ui::MsgButtons::OkCancel,
                               zel::ui::MsgIcon::Question) == zel::ui::MsgResult::Ok;
}

zel::OutgoingMail MailOfTab(TFrmMeg1& editor, const zel::Settings& settings,
                            const std::string& host) {
    zel::OutgoingMail mail;
    mail.host = host;
    mail.port = settings.Get(keys::SmtpPort);
    mail.subject = S(editor.EdtSubject->text());
    mail.to = S(editor.EdtTo->text());
    mail.cc = S(editor.EdtCc->text());
    mail.bcc = S(editor.EdtBcc->text());
    mail.from = S(editor.EdtFrom->currentText());
    mail.replyTo = settings.Get(keys::ReplyTo);
    mail.body = editor.BodyText();
    const std::string& list = editor.CurrentRecord().attachments;
    if (!list.empty()) mail.attachments = zel::SplitBar(list, '|');
    return mail;
}

// Records the shown tab as sent: its row into folder 2 with state 4, each attachment copied
// into the store, then the tab closes without a question. A failed store keeps the tab.
bool RecordSent(TFrmMeg1& editor, zel::TDM1& dm, const std::string& tenpDir,
                const std::vector<std::string>& attachments) {
    if (!editor.StoreDraft(2, 4)) return false;
    const long long id = editor.Tabs[editor.CurrentTab].messageId;
    for (const std::string& path : attachments)
        zel::ui::RunCommand([&] { zel::StoreSentAttachment(dm, id, path, tenpDir); });
    editor.Tabs[editor.CurrentTab].modified = false;
    editor.CloseTab();
    return true;
}

}  // namespace

void TFrmMeg1::SendViaSmtp() {
    if (CurrentTab < 0 || Tabs[CurrentTab].readOnly) return;
    const zel::Settings& settings = frmZel_.Settings;
    const std::string host = HostOfSender(settings, SenderIndex);
    if (host.empty()) {
        zel::ui::ShowError(zel::ZelError(zel::text::kNoSmtpHost));
        return;
    }
    if (!ConfirmSend(S(EdtSubject->text()), CurrentRecord().attachments,
                     zel::text::kConfirmCaption))
        return;
    const zel::OutgoingMail mail = MailOfTab(*this, settings, host);
    // Addresses that give no recipient are refused here, before any connection.
    try {
        zel::MakeEnvelope(mail);
    } catch (const zel::ZelError& error) {
        zel::ui::MessageBox(error.what(), zel::text::kErrorCaption, zel::ui::MsgButtons::Ok,
                            zel::ui::MsgIcon::Error);
        return;
    }

    const QString mark = menuModify->text();
    menuModify->setText(Q(zel::text::kSending));
    menuBar()->repaint();
    // The conversation runs on its own thread; the window keeps painting, while input waits
    // until the send has ended.
    const zel::SmtpLimits limits = SendLimits;
    std::future<std::exception_ptr> done = std::async(std::launch::async, [mail, limits] {
        try {
            zel::SendSmtp(mail, limits);
            return std::exception_ptr();
        } catch (...) {
            return std::current_exception();
        }
    });
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    const std::exception_ptr failure = done.get();
    menuModify->setText(mark);
    if (failure) {
        zel::ui::MessageBox(zel::text::kSendFailed, zel::text::kErrorCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Error);
        return;
    }
    RecordSent(*this, frmZel_.DM1, settings.Get(keys::TenpDir), mail.attachments);
}

void TFrmMeg1::mnSendhikyakClick() {
    if (CurrentTab < 0 || Tabs[CurrentTab].readOnly) return;
    const zel::Settings& settings = frmZel_.Settings;
    const std::string host = HostOfSender(settings, SenderIndex);
    if (host.empty()) {
        zel::ui::ShowError(zel::ZelError(zel::text::kNoSmtpHost));
        return;
    }
    if (!ConfirmSend(S(EdtSubject->text()), CurrentRecord().attachments,
                     zel::text::kSendHikyakCaption))
        return;
    const zel::OutgoingMail mail = MailOfTab(*this, settings, host);
    const QString folder = QFile::decodeName(QByteArray::fromStdString(frmZel_.ProgramFolder)) +
                           QStringLiteral("hikyak");
    QString request;
    try {
        request = QFile::decodeName(QByteArray::fromStdString(zel::WriteSendRequestFile(
            QFile::encodeName(folder).toStdString(), zel::SendRequestText(mail))));
    } catch (const zel::ZelError& error) {
        zel::ui::ShowError(error);
        return;
    }
    const QString program = folder + QStringLiteral("/hikyak");
    if (!QProcess::startDetached(program, {request})) {
        // Nobody will send it: the request goes, and the tab stays as it was.
        QFile::remove(request);
        zel::ui::MessageBox(zel::text::kHikyakStartFailed + S(program), zel::text::kErrorCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Error);
        return;
    }
    menuModify->setText(QString());
    RecordSent(*this, frmZel_.DM1, settings.Get(keys::TenpDir), mail.attachments);
}
