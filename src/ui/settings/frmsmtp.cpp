/*
 * Builds the fixed layout of the SMTP and mailer settings dialog, fills it from the main window's
 * Settings, and checks its three numeric fields on OK. mnSettingClick drives one round:
 * LoadFields, then ShowModal, and only after Accepted are the fields read back through Fields and
 * PasswordText and written to Settings, the settings file and the credential store. The dialog
 * itself never writes a setting; it only shows and collects texts, so Cancel leaves everything as
 * it was.
 */
#include "ui/settings/frmsmtp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/qtext.h"
#include "core/texts.h"
#include "ui/editor/frmmeg1.h"
#include "ui/main/frmzel.h"
#include "ui/shared/dialogparts.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"

using zel::Q;
using zel::S;
using zel::ui::Guarded;
using zel::ui::NewButton;
using zel::ui::NewEdit;
using zel::ui::NewPasswordEdit;
using zel::ui::NewLabel;

TFrmSmtp::TFrmSmtp(TFrmZel& owner) : QDialog(&owner), owner_(owner) {
    setObjectName(QStringLiteral("FrmSmtp"));
    setWindowTitle(QStringLiteral("SMTP・ﾒｰﾗｰ設定"));
    setFont(zel::ui::PGothicFont(9));
    // Fixed at 332 by 302 so the absolute positions below stay valid; the OK and Cancel buttons at
    // y = 269 with height 25 end at 294, inside the dialog.
    setFixedSize(332, 302);  // a dialog border: no resizing

    // Labels on the left, fields from x = 128 at the widths of their values.
    Label1 = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("SMTPｻｰﾊﾞｰ名"), 8, 12);
    EdtSmtp = NewEdit(this, QStringLiteral("EdtSmtp"), {128, 8, 138, 21});
    Label2 = NewLabel(this, QStringLiteral("Label2"), QStringLiteral("ﾎﾟｰﾄ"), 270, 12);
    EdtSmtpPort = NewEdit(this, QStringLiteral("EdtSmtpPort"), {296, 8, 32, 21});
    Label10 = NewLabel(this, QStringLiteral("Label10"), QStringLiteral("ﾕｰｻﾞｰ名"), 8, 40);
    EdtSmtpUser = NewEdit(this, QStringLiteral("EdtSmtpUser"), {128, 36, 168, 21});
    Label11 = NewLabel(this, QStringLiteral("Label11"), QStringLiteral("ﾊﾟｽﾜｰﾄﾞ"), 8, 68);
    EdtSmtpPasswd = NewPasswordEdit(this, QStringLiteral("EdtSmtpPasswd"), {128, 64, 168, 21});
    Label3 = NewLabel(this, QStringLiteral("Label3"), QStringLiteral("差出人"), 8, 96);
    EdtSender = NewEdit(this, QStringLiteral("EdtSender"), {128, 92, 168, 21});
    Label4 = NewLabel(this, QStringLiteral("Label4"), QStringLiteral("返信先ｱﾄﾞﾚｽ"), 8, 124);
    EdtReplyTo = NewEdit(this, QStringLiteral("EdtReplyTo"), {128, 120, 168, 21});
    Label5 = NewLabel(this, QStringLiteral("Label5"), QStringLiteral("最大受信ﾒｰﾙｻｲｽﾞ"), 8, 152);
    EdtMaxMailSize = NewEdit(this, QStringLiteral("EdtMaxMailSize"), {128, 148, 50, 21});
    Label6 = NewLabel(this, QStringLiteral("Label6"), QStringLiteral("Kb"), 182, 152);
    Label7 =
        NewLabel(this, QStringLiteral("Label7"), QStringLiteral("全てのﾃﾞｨﾚｸﾄﾘのﾌｨﾙﾀ"), 8, 180);
    EdtAllFilter = NewEdit(this, QStringLiteral("EdtAllFilter"), {128, 176, 194, 21});
    Label8 = NewLabel(this, QStringLiteral("Label8"), QStringLiteral("自動受信の間隔"), 8, 208);
    EdtInterval = NewEdit(this, QStringLiteral("EdtInterval"), {128, 204, 42, 21});
    EdtInterval->setMaxLength(3);
    Label9 = NewLabel(this, QStringLiteral("Label9"), QStringLiteral("分(1～60)"), 174, 208);
    Label12 = NewLabel(this, QStringLiteral("Label12"), Q(zel::text::kSecurityLabel), 8, 236);
    CmbSmtpSecurity =
        zel::ui::NewSecurityCombo(this, QStringLiteral("CmbSmtpSecurity"), {128, 232, 100, 21});

    BtnOk = NewButton(this, QStringLiteral("BtnOk"), QStringLiteral("&OK"), {190, 269, 65, 25});
    BtnCancel =
        NewButton(this, QStringLiteral("BtnCancel"), QStringLiteral("&Cancel"), {259, 269, 65, 25});

    // Tab order runs through the fields in the order they appear on screen, then OK and Cancel;
    // the loop links each pair of neighbours, 11 calls for these 12 widgets.
    QWidget* order[] = {EdtSmtp,     EdtSmtpPort,     EdtSmtpUser,    EdtSmtpPasswd,
                        EdtSender,   EdtReplyTo,      EdtMaxMailSize, EdtAllFilter,
                        EdtInterval, CmbSmtpSecurity, BtnOk,          BtnCancel};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    // Guarded drops the clicked(bool) argument, since the handlers take none, and shows any
    // exception from them in an error box instead of letting it escape.
    connect(BtnOk, &QPushButton::clicked, this, Guarded([this] { BtnOkClick(); }));
    connect(BtnCancel, &QPushButton::clicked, this, Guarded([this] { BtnCancelClick(); }));
}

void TFrmSmtp::LoadFields() {
    const zel::SmtpFields f = zel::ReadSmtpSettings(owner_.Settings);
    EdtSmtp->setText(Q(f.smtp));
    EdtSmtpPort->setText(Q(f.smtpPort));
    EdtSmtpUser->setText(Q(f.smtpUser));
    EdtSmtpPasswd->clear();  // a stored password is never shown
    EdtSender->setText(Q(f.sender));
    EdtReplyTo->setText(Q(f.replyTo));
    EdtMaxMailSize->setText(Q(f.maxMailSize));
    EdtAllFilter->setText(Q(f.allFilter));
    EdtInterval->setText(Q(f.interval));
    zel::ui::ShowSecurity(CmbSmtpSecurity, f.smtpSecurity);
}

zel::SmtpFields TFrmSmtp::Fields() const {
    // The braces fill SmtpFields by position, so this order, with the user name after the
    // interval, must match the order of that struct's members.
    return {S(EdtSmtp->text()),
            S(EdtSmtpPort->text()),
            S(EdtSender->text()),
            S(EdtReplyTo->text()),
            S(EdtMaxMailSize->text()),
            S(EdtAllFilter->text()),
            S(EdtInterval->text()),
            S(EdtSmtpUser->text()),
            zel::ui::ChosenSecurity(CmbSmtpSecurity)};
}

std::string TFrmSmtp::PasswordText() const { return S(EdtSmtpPasswd->text()); }

int TFrmSmtp::ShowModal() {
    const QRect area = owner_.frameGeometry();
    // Puts the dialog's centre on the owner's frame centre: with the owner centred at (400, 300),
    // the 332 by 302 dialog's top left goes to (234, 149).
    move(area.center() - QPoint(width() / 2, height() / 2));
    EdtSmtp->setFocus();
    return exec();
}

void TFrmSmtp::BtnOkClick() {
    // An empty optional means every checked field is acceptable; otherwise it names the field to
    // complain about.
    const std::optional<zel::SmtpField> bad = zel::CheckSmtpFields(Fields());
    if (!bad) {
        accept();
        return;
    }
    // Any reported field other than the port or the maximum size is treated as the interval.
    QLineEdit* edit = EdtInterval;
    const char* message = zel::text::kBadInterval;
    if (*bad == zel::SmtpField::SmtpPort) {
        edit = EdtSmtpPort;
        message = zel::text::kBadSmtpPort;
    } else if (*bad == zel::SmtpField::MaxMailSize) {
        edit = EdtMaxMailSize;
        message = zel::text::kBadMaxMailSize;
    }
    // Focus and selection come before the message box so that, once it closes, the user can type
    // over the refused value at once.
    edit->setFocus();
    edit->selectAll();
    zel::ui::MessageBox(message, zel::text::kSmtpCaption, zel::ui::MsgButtons::Ok,
                        zel::ui::MsgIcon::Warning);
}

void TFrmSmtp::BtnCancelClick() { reject(); }

void mnSettingClick(TFrmZel& frmZel, TFrmSmtp& frmSmtp) {
    frmSmtp.LoadFields();
    if (frmSmtp.ShowModal() != QDialog::Accepted) return;
    // Read before the write so that WriteSmtpPasswords can compare the old fields with the new
    // ones.
    const zel::SmtpFields before = zel::ReadSmtpSettings(frmZel.Settings);
    const zel::SmtpFields fields = frmSmtp.Fields();
    zel::WriteSmtpSettings(frmZel.Settings, fields);
    frmZel.WriteSettingsFile();
    // Only once the settings are in: a refused setting files no password either.
    zel::WriteSmtpPasswords(frmZel.Credentials, before, fields, frmSmtp.PasswordText());
    // The typed password does not stay in the dialog between runs, even though LoadFields also
    // clears it.
    frmSmtp.EdtSmtpPasswd->clear();
    // The editor window is told to reload its senders only when it exists.
    if (::FrmMeg1 != nullptr) ::FrmMeg1->LoadSenders();
}
