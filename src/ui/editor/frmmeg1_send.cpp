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
#include <optional>

#include "core/compose/hikyak_jobs.h"
#include "core/compose/send.h"
#include "core/qtext.h"
#include "core/receive/ca_file.h"
#include "core/settings/credential_store.h"
#include "core/settings/password.h"
#include "core/settings/settings_keys.h"
#include "core/settings/smtp_settings.h"
#include "core/settings/split_bar.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "ui/editor/frmmeg1.h"
#include "ui/main/frmzel.h"
#include "ui/shared/errors.h"
#include "ui/shared/msgbox.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;

namespace {

// The piece of a "|"-separated setting at the sender's position; "" when there is none.
std::string PieceOfSender(const zel::Settings& settings, zel::keys::Key key, int senderIndex) {
    const std::vector<std::string> pieces = zel::SplitBar(settings.Get(key), '|');
    if (senderIndex < 0 || senderIndex >= static_cast<int>(pieces.size())) return {};
    return pieces[static_cast<std::size_t>(senderIndex)];
}

std::string HostOfSender(const zel::Settings& settings, int senderIndex) {
    return PieceOfSender(settings, keys::Smtp, senderIndex);
}

// Asks before sending; true for OK.
bool ConfirmSend(const std::string& subject, const std::vector<std::string>& attachments,
                 const char* caption) {
    std::string question = zel::text::kSendQuestion + subject;
    if (!attachments.empty())
        question +=
            zel::text::kSendAttachmentsLabel + zel::compose::AttachmentListText(attachments);
    return zel::ui::MessageBox(question, caption, zel::ui::MsgButtons::OkCancel,
                               zel::ui::MsgIcon::Question) == zel::ui::MsgResult::Ok;
}

// Records the shown tab, which has gone out, as sent: its row into folder 2 with state 4 (or
// 6, 送信中, while hikyak sends it), each attachment copied into the store, then the tab
// closes without a question. The message as sent is kept as the row's original in the same
// transaction as the row. When the store fails, the user is told plainly that the message
// went out all the same (so that it is not sent twice) and why it was not recorded; the tab
// stays open with its text. Returns the row's message id, nullopt after a failure.
std::optional<long long> RecordSent(TFrmMeg1& editor, zel::TDM1& dm, const std::string& tenpDir,
                                    const std::vector<std::string>& attachments,
                                    const std::string* source, long long state = 4) {
    long long id = 0;
    try {
        if (state == zel::kStateSending) zel::EnsureSendingState(dm);
        editor.StoreShownTab(2, state, source);
        id = editor.Tabs[editor.CurrentTab].messageId;
        // From here on a failure leaves the row recorded.
        for (const std::string& path : attachments) zel::StoreSentAttachment(dm, id, path, tenpDir);
    } catch (const std::exception& error) {
        // A row waiting for hikyak that will not be watched is taken as sent, as the message
        // went out as far as this program knows.
        if (state == zel::kStateSending && id > 0) {
            try {
                dm.ExecSql("update mail set s_id=4 where m_id=" + std::to_string(id));
            } catch (const std::exception&) {
            }
        }
        zel::ui::MessageBox(std::string(zel::text::kSentButNotRecorded) + "\n" + error.what(),
                            zel::text::kErrorCaption, zel::ui::MsgButtons::Ok,
                            zel::ui::MsgIcon::Error);
        return std::nullopt;
    }
    editor.Tabs[editor.CurrentTab].modified = false;
    editor.CloseTab();
    return id;
}

// The shown tab as the message to send, once the user has said yes to caption's question;
// nothing on a read-only tab, for a sender without a host (which is said) or when the user
// declines.
std::optional<zel::OutgoingMail> MailToSend(TFrmMeg1& editor, TFrmZel& frmZel,
                                            const char* caption) {
    if (editor.CurrentTab < 0 || editor.Tabs[editor.CurrentTab].readOnly) return std::nullopt;
    const std::string host = HostOfSender(frmZel.Settings, editor.SenderIndex);
    if (host.empty()) {
        zel::ui::ShowError(zel::ZelError(zel::text::kNoSmtpHost));
        return std::nullopt;
    }
    if (!editor.FieldsStorable()) return std::nullopt;
    if (!ConfirmSend(S(editor.EdtSubject->text()), editor.CurrentRecord().attachments, caption))
        return std::nullopt;
    return editor.MailOfShownTab(host);
}

}  // namespace

zel::OutgoingMail TFrmMeg1::MailOfShownTab(const std::string& host) {
    const zel::Settings& settings = frmZel_.Settings;
    zel::OutgoingMail mail;
    mail.host = host;
    mail.user = PieceOfSender(settings, keys::SmtpUser, SenderIndex);
    if (!mail.user.empty()) {
        mail.password = zel::ReadSmtpPassword(frmZel_.Credentials, host, mail.user);
        if (mail.password.empty()) frmZel_.Credentials.PasswordNeeded();
    }
    // The same extra authorities as receiving uses.
    mail.caFile = zel::CaFilePath(settings.Get(keys::CAFile), frmZel_.ProgramFolder);
    mail.port = settings.Get(keys::SmtpPort);
    mail.security = zel::SmtpSecurityFor(settings, host);
    mail.subject = S(EdtSubject->text());
    mail.to = S(EdtTo->text());
    mail.cc = S(EdtCc->text());
    mail.bcc = S(EdtBcc->text());
    mail.from = S(EdtFrom->currentText());
    mail.replyTo = settings.Get(keys::ReplyTo);
    mail.body = BodyText();
    const zel::compose::DraftTab& tab = CurrentRecord();
    mail.attachments = tab.attachments;
    mail.inReplyTo = tab.inReplyTo;
    mail.references = tab.references;
    return mail;
}

void TFrmMeg1::SendViaSmtp() {
    const std::optional<zel::OutgoingMail> toSend =
        MailToSend(*this, frmZel_, zel::text::kConfirmCaption);
    if (!toSend) return;
    const zel::OutgoingMail& mail = *toSend;
    const zel::Settings& settings = frmZel_.Settings;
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
    std::string sent;
    bool startTlsOffered = false;
    std::future<std::exception_ptr> done =
        std::async(std::launch::async, [mail, limits, &sent, &startTlsOffered] {
            try {
                sent = zel::SendSmtp(mail, limits, &startTlsOffered);
                return std::exception_ptr();
            } catch (...) {
                return std::current_exception();
            }
        });
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    const std::exception_ptr failure = done.get();
    menuModify->setText(mark);
    // A server seen offering STARTTLS is held to it from then on, unless the user chose.
    if (startTlsOffered && mail.security.empty() &&
        zel::RememberSmtpStartTls(frmZel_.Settings, mail.host))
        frmZel_.WriteSettingsFile();
    if (failure) {
        // "失敗", then why, as far as it is known.
        std::string message = zel::text::kSendFailed;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            const std::string why = error.what();
            message = why.starts_with(message) ? why : message + "\n" + why;
        }
        zel::ui::MessageBox(message, zel::text::kErrorCaption, zel::ui::MsgButtons::Ok,
                            zel::ui::MsgIcon::Error);
        return;
    }
    RecordSent(*this, frmZel_.DM1, settings.Get(keys::TenpDir), mail.attachments, &sent);
}

void TFrmMeg1::mnSendhikyakClick() {
    const std::optional<zel::OutgoingMail> toSend =
        MailToSend(*this, frmZel_, zel::text::kSendHikyakCaption);
    if (!toSend) return;
    const zel::OutgoingMail& mail = *toSend;
    const zel::Settings& settings = frmZel_.Settings;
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
    // The password goes in the started program's environment only, never into the request.
    QProcess starter;
    starter.setProgram(program);
    starter.setArguments({request});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(zel::kHikyakPasswordVariable));
    if (!mail.password.empty())
        environment.insert(QLatin1String(zel::kHikyakPasswordVariable), Q(mail.password));
    starter.setProcessEnvironment(environment);
    // Its reason, when the send fails, is read from here once it has ended.
    const QString errorFile = QFile::decodeName(
        QByteArray::fromStdString(zel::HikyakErrorFile(QFile::encodeName(request).toStdString())));
    starter.setStandardErrorFile(errorFile);
    qint64 pid = 0;
    if (!starter.startDetached(&pid)) {
        // Nobody will send it: the request goes, and the tab stays as it was.
        QFile::remove(request);
        QFile::remove(errorFile);
        zel::ui::MessageBox(zel::text::kHikyakStartFailed + S(program), zel::text::kErrorCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Error);
        return;
    }
    menuModify->setText(QString());
    // hikyak builds its own copy; the original kept is the message the SMTP route would have
    // sent. An attachment that cannot be read now leaves the row without one.
    std::string source;
    bool built = true;
    try {
        source = zel::BuildMimeMessage(mail);
    } catch (const zel::ZelError&) {
        built = false;
    }
    // 送信中 until hikyak has ended; the main window watches for its end.
    const std::optional<long long> id =
        RecordSent(*this, frmZel_.DM1, settings.Get(keys::TenpDir), mail.attachments,
                   built ? &source : nullptr, zel::kStateSending);
    if (!id) return;
    try {
        zel::MarkHikyakSend(QFile::encodeName(request).toStdString(), *id, pid);
    } catch (const zel::ZelError& error) {
        zel::ui::ShowError(error);
        return;
    }
    frmZel_.WatchHikyakSends();
}
