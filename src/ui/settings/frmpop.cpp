/*
 * Implements the POP3 account dialog, which edits a list of accounts held in Accounts while its
 * name box lists them by index. LoadAccounts fills Accounts from Settings and Credentials and
 * fills the box; the fields then show one account at a time. Choosing another name stores the
 * shown fields into the current account first, and a missing or duplicate name refuses the switch.
 * OK stores the current account, probes the security of the accounts Accounts names, writes
 * everything back and accepts. done clears Accounts and the password field however the dialog
 * closes, so LoadAccounts must run before each showing.
 */
#include "ui/settings/frmpop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "core/qtext.h"
#include "core/receive/ca_file.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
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

namespace {

// A "|" would cut the account record apart; a line break cannot stand in zel.ini.
void RefuseSeparators(QLineEdit* edit) {
    // The pattern accepts any text without "|", CR or LF, so typing or pasting such a character is
    // refused.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|\\r\\n]*")), edit));
}

}  // namespace

TFrmPop::TFrmPop(TFrmZel& owner) : QDialog(&owner), owner_(owner) {
    setObjectName(QStringLiteral("FrmPop"));
    setWindowTitle(QStringLiteral("POP3設定"));
    setFont(zel::ui::PGothicFont(9));
    // The size is fixed at 264 x 274.
    setFixedSize(264, 274);  // a dialog border: no resizing

    Label1 = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("名前"), 8, 15);
    CmbName = new QComboBox(this);
    CmbName->setObjectName(QStringLiteral("CmbName"));
    CmbName->setGeometry(72, 11, 184, 21);
    CmbName->setEditable(true);
    // The name box renames the current account; it never adds items of its own, never
    // completes a name from another account, and Enter does not jump to a namesake.
    CmbName->setInsertPolicy(QComboBox::NoInsert);
    // Duplicates are allowed in the box so two items may match while a name is being typed;
    // Accounts decides on duplicates when storing.
    CmbName->setDuplicatesEnabled(true);
    CmbName->setCompleter(nullptr);
    // lineEdit exists only once the box is editable, so this call must come after
    // setEditable(true).
    RefuseSeparators(CmbName->lineEdit());

    Label2 = NewLabel(this, QStringLiteral("Label2"), QStringLiteral("ｻｰﾊﾞｰ名"), 8, 43);
    EdtHost = NewEdit(this, QStringLiteral("EdtHost"), {72, 39, 184, 21});
    Label3 = NewLabel(this, QStringLiteral("Label3"), QStringLiteral("ﾕｰｻﾞ"), 8, 71);
    EdtUser = NewEdit(this, QStringLiteral("EdtUser"), {72, 67, 184, 21});
    Label4 = NewLabel(this, QStringLiteral("Label4"), QStringLiteral("ﾊﾟｽﾜｰﾄﾞ"), 8, 99);
    EdtPasswd = NewPasswordEdit(this, QStringLiteral("EdtPasswd"), {72, 95, 184, 21});
    Label5 = NewLabel(this, QStringLiteral("Label5"), QStringLiteral("ﾎﾟｰﾄ"), 8, 127);
    EdtPort = NewEdit(this, QStringLiteral("EdtPort"), {72, 123, 57, 21});
    ChkApop = new QCheckBox(QStringLiteral("APOP"), this);
    ChkApop->setObjectName(QStringLiteral("ChkApop"));
    ChkApop->setGeometry(144, 125, 112, 17);
    Label7 = NewLabel(this, QStringLiteral("Label7"), Q(zel::text::kSecurityLabel), 8, 155);
    CmbSecurity =
        zel::ui::NewSecurityCombo(this, QStringLiteral("CmbSecurity"), {72, 151, 100, 21});

    Button3 =
        NewButton(this, QStringLiteral("Button3"), QStringLiteral("新規(&N)"), {8, 184, 57, 25});
    Button4 =
        NewButton(this, QStringLiteral("Button4"), QStringLiteral("削除(&D)"), {69, 184, 57, 25});
    Button1 = NewButton(this, QStringLiteral("Button1"), QStringLiteral("&OK"), {138, 184, 57, 25});
    Button2 =
        NewButton(this, QStringLiteral("Button2"), QStringLiteral("&Cancel"), {199, 184, 57, 25});

    ChkNoDelete = new QCheckBox(QStringLiteral("受信したﾒｰﾙをｻｰﾊﾞｰに残す"), this);
    ChkNoDelete->setObjectName(QStringLiteral("ChkNoDelete"));
    ChkNoDelete->setGeometry(8, 221, 248, 17);
    EdtDeleteDay = NewEdit(this, QStringLiteral("EdtDeleteDay"), {24, 243, 41, 21});
    Label6 = NewLabel(this, QStringLiteral("Label6"), QStringLiteral("日"), 70, 247);

    // These four edits and the name box get the validator; the password edit does not.
    for (QLineEdit* edit : {EdtHost, EdtUser, EdtPort, EdtDeleteDay}) RefuseSeparators(edit);

    QWidget* order[] = {CmbName, EdtHost, EdtUser, EdtPasswd, EdtPort,     ChkApop,     CmbSecurity,
                        Button3, Button4, Button1, Button2,   ChkNoDelete, EdtDeleteDay};
    // setTabOrder links each widget to the next, so Tab runs through the 13 in array order.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(); }));
    // activated fires only on a choice by the user, so the setCurrentIndex calls inside the
    // handlers do not re-enter CmbNameChange.
    connect(CmbName, &QComboBox::activated, this,
            Guarded([this](int index) { CmbNameChange(index); }));
    // Key releases rename (CmbNameKeyUp); text that arrives without one, an input method's
    // commit or a paste with the mouse, renames as well.
    CmbName->installEventFilter(this);
    // textEdited fires only on user edits, so ShowFields setting the name does not rename
    // anything.
    connect(CmbName->lineEdit(), &QLineEdit::textEdited, this,
            Guarded([this] { RenameFromNameBox(); }));
}

bool TFrmPop::eventFilter(QObject* watched, QEvent* event) {
    // Key releases on the box go through CmbNameKeyUp; the event is still passed on to the base
    // filter. Both this path and textEdited can rename for one keystroke; the second call finds
    // the item already matching and stops.
    if (watched == CmbName && event->type() == QEvent::KeyRelease)
        zel::ui::RunCommand([&] { CmbNameKeyUp(static_cast<QKeyEvent*>(event)->key()); });
    return QDialog::eventFilter(watched, event);
}

// ---- The accounts ----

void TFrmPop::LoadAccounts() {
    Accounts.LoadAccounts(owner_.Settings, owner_.Credentials);
    CmbName->clear();
    for (const std::string& name : Accounts.Names()) CmbName->addItem(Q(name));
    // With no accounts nothing is selected (-1), but ShowAccount(0) still fills the fields from
    // Accounts.
    CmbName->setCurrentIndex(Accounts.Count() > 0 ? 0 : -1);
    ShowAccount(0);
}

void TFrmPop::ShowAccount(std::size_t index) { ShowFields(Accounts.ShowAccount(index)); }

void TFrmPop::ShowFields(const zel::AccountFields& fields) {
    CmbName->setEditText(Q(fields.name));
    EdtHost->setText(Q(fields.host));
    EdtUser->setText(Q(fields.user));
    EdtPasswd->setText(Q(fields.password));
    EdtPort->setText(Q(fields.port));
    ChkApop->setChecked(fields.apop);
    ChkNoDelete->setChecked(fields.keep);
    EdtDeleteDay->setText(Q(fields.dayCount));
    zel::ui::ShowSecurity(CmbSecurity, fields.security);
}

zel::AccountFields TFrmPop::Shown() const {
    // The values follow AccountFields' member order: name, host, user, password, port, APOP, keep,
    // day count, security.
    return {
        S(CmbName->currentText()), S(EdtHost->text()),      S(EdtUser->text()),
        S(EdtPasswd->text()),      S(EdtPort->text()),      ChkApop->isChecked(),
        ChkNoDelete->isChecked(),  S(EdtDeleteDay->text()), zel::ui::ChosenSecurity(CmbSecurity)};
}

void TFrmPop::NameMissing() {
    zel::ui::MessageBox(zel::text::kAccountNameMissing, zel::text::kSettingCaption);
}

void TFrmPop::Refused(std::size_t index) {
    // A refusal that is not a duplicate name is reported as a missing name.
    if (Accounts.DuplicateName(index))
        zel::ui::MessageBox(zel::text::kAccountNameTaken, zel::text::kSettingCaption);
    else
        NameMissing();
}

bool TFrmPop::StoreAccount(std::size_t index) {
    // On refusal the fields stay as typed and the user sees why.
    if (Accounts.StoreAccount(index, Shown())) return true;
    Refused(index);
    return false;
}

bool TFrmPop::ProbeAccounts() {
    const std::vector<std::size_t> due = Accounts.ToProbe();
    // When no account is due, OK goes on with no network traffic.
    if (due.empty()) return true;
    // The CA certificates are added to a copy, so Probe itself never grows across OK presses.
    zel::ProbeOptions options = Probe;
    const std::string caFile =
        zel::CaFilePath(owner_.Settings.Get(zel::keys::CAFile), owner_.ProgramFolder);
    if (!caFile.empty()) {
        try {
            options.caCertificates += zel::ReadCaFile(caFile);
        } catch (const std::exception&) {
            // Without them a certificate is refused, which still tells that TLS is spoken.
        }
    }
    // Shows account k, the one the user must decide on.
    const auto showAccount = [this](std::size_t k) {
        // Switching first stores the shown fields into the current account, so the user's edits
        // survive while the probed account is shown.
        if (k != Accounts.CurrentAccount()) {
            Accounts.ChangeAccount(k, Shown());
            CmbName->setCurrentIndex(static_cast<int>(k));
        }
        ShowAccount(k);
    };
    for (std::size_t k : due) {
        const zel::PopAccount& record = Accounts.Record(k);
        // The wait cursor covers only the blocking probe and is restored before any message box.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const zel::SecurityProbe found = zel::ProbePopSecurity(record.host, record.port, options);
        QApplication::restoreOverrideCursor();
        using Outcome = zel::SecurityProbe::Outcome;
        // TLS and STARTTLS are recorded with the found port without asking. Plain text needs a
        // Yes, and No ends OK. An unreachable server shows the error and ends OK. Ending here
        // leaves the dialog open and writes nothing.
        switch (found.outcome) {
            case Outcome::Tls:
                Accounts.SetSecurity(k, zel::kSecurityTls, found.port);
                break;
            case Outcome::StartTls:
                Accounts.SetSecurity(k, zel::kSecurityStartTls, found.port);
                break;
            case Outcome::NoTls:
                showAccount(k);
                if (zel::ui::MessageBox(record.name + ": " + zel::text::kProbeNoTls,
                                        zel::text::kSecurityLabel, zel::ui::MsgButtons::YesNo,
                                        zel::ui::MsgIcon::Warning) != zel::ui::MsgResult::Yes)
                    return false;
                Accounts.SetSecurity(k, zel::kSecurityNone, found.port);
                break;
            case Outcome::Unreachable:
                showAccount(k);
                zel::ui::MessageBox(
                    record.name + ": " + zel::text::kProbeFailed + "\n" + found.error,
                    zel::text::kSecurityLabel, zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Warning);
                return false;
        }
        // When the probed account is the one shown, the fields are refreshed so the new security
        // and port appear.
        if (k == Accounts.CurrentAccount()) ShowAccount(k);
    }
    return true;
}

void TFrmPop::WriteAccounts() { Accounts.WriteAccounts(owner_.Settings, owner_.Credentials); }

int TFrmPop::ShowModal() {
    const QRect area = owner_.frameGeometry();
    // Centres on the owner's frame. If the frame centre is (500,400), the 264 x 274 dialog goes to
    // (368,263).
    move(area.center() - QPoint(width() / 2, height() / 2));
    return exec();
}

// ---- Events ----

void TFrmPop::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmPop::FormShow() { CmbName->setFocus(); }

// The base call ends exec first; then the accounts and password are dropped for OK, Cancel and the
// frame alike.
void TFrmPop::done(int result) {
    QDialog::done(result);
    Accounts = {};
    EdtPasswd->clear();
}

void TFrmPop::CmbNameKeyUp(int key) {
    // The arrow keys move through the list; they do not type.
    if (key >= Qt::Key_Left && key <= Qt::Key_Down) return;
    RenameFromNameBox();
}

void TFrmPop::RenameFromNameBox() {
    const std::size_t current = Accounts.CurrentAccount();
    // With no current account, or a current index beyond the list, there is nothing to rename.
    if (current >= Accounts.Count()) return;
    const QString text = CmbName->currentText();
    // An unchanged name, such as a second call for the same keystroke, changes nothing.
    if (CmbName->itemText(static_cast<int>(current)) == text) return;
    Accounts.RenameCurrent(S(text));
    // The box rewrites its text when its current item changes; the caret stays where it was.
    QLineEdit* edit = CmbName->lineEdit();
    // The caret position is saved before setItemText rewrites the box text, then restored.
    const int caret = edit->cursorPosition();
    CmbName->setItemText(static_cast<int>(current), text);
    edit->setCursorPosition(caret);
}

void TFrmPop::CmbNameChange(int index) {
    const std::size_t current = Accounts.CurrentAccount();
    // A negative index or the account already shown needs no switch.
    if (index < 0 || static_cast<std::size_t>(index) == current) return;
    // ChangeAccount stores the shown fields into the current account and switches only if they are
    // accepted.
    if (Accounts.ChangeAccount(static_cast<std::size_t>(index), Shown())) {
        ShowAccount(Accounts.CurrentAccount());
        return;
    }
    Refused(current);
    // On refusal the box goes back to the current account, whose edits stay on screen.
    CmbName->setCurrentIndex(static_cast<int>(current));
}

void TFrmPop::Button1Click() {
    // Each step stops OK on failure, with the dialog still open and Accounts intact; only full
    // success writes and accepts.
    if (!StoreAccount(Accounts.CurrentAccount())) return;
    if (!ProbeAccounts()) return;
    WriteAccounts();
    accept();
}

void TFrmPop::Button2Click() { reject(); }

void TFrmPop::Button3Click() {
    // Accounts gets the shown fields and returns the new account's fields, or nothing when it
    // refuses.
    const std::optional<zel::AccountFields> fields = Accounts.NewAccount(Shown());
    if (!fields) {
        Refused(Accounts.CurrentAccount());
        return;
    }
    CmbName->addItem(Q(fields->name));
    // The new item is appended last, matching its index in Accounts; setting it programmatically
    // does not fire CmbNameChange.
    CmbName->setCurrentIndex(CmbName->count() - 1);
    ShowFields(*fields);
}

void TFrmPop::Button4Click() {
    using zel::ui::MsgButtons;
    using zel::ui::MsgIcon;
    // The last remaining account cannot be deleted.
    if (Accounts.IsLastAccount()) {
        zel::ui::MessageBox(zel::text::kLastAccount, zel::text::kDeleteCaption, MsgButtons::Ok,
                            MsgIcon::Information);
        return;
    }
    if (zel::ui::MessageBox(zel::text::kDeleteAccountQuestion, "", MsgButtons::YesNo) !=
        zel::ui::MsgResult::Yes)
        return;
    // The index is taken before DeleteCurrent so the same item leaves the box. Afterwards the box
    // and the fields follow whichever account Accounts makes current.
    const int gone = static_cast<int>(Accounts.CurrentAccount());
    Accounts.DeleteCurrent();
    CmbName->removeItem(gone);
    CmbName->setCurrentIndex(static_cast<int>(Accounts.CurrentAccount()));
    ShowAccount(Accounts.CurrentAccount());
}

// ---- The main window's command ----

void TFrmZel::mnPOP3Click() {
    // The command does nothing while the dialog does not exist.
    if (::FrmPop == nullptr) return;
    ::FrmPop->LoadAccounts();
    // The settings file is written only on OK; the accounts were already put into Settings by
    // WriteAccounts.
    if (::FrmPop->ShowModal() == QDialog::Accepted) WriteSettingsFile();
    // Whatever closed the dialog: the receive menu lists the accounts as they are now.
    BuildReceiveMenu();
}
