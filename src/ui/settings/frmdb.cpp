/*
 * Edits and tests the mail store's database settings. LoadFields fills the fields from Settings
 * and the credential store. The test button connects the main window's own connection with the
 * field values. The table, index-make and index-drop buttons each run that test first and stop
 * unless the program is then connected. mnDatabaseClick is the only path that writes Settings, and
 * only after OK; it then connects again with the list opened and rebuilds the main window's
 * columns, menus and folder tree.
 */
#include "ui/settings/frmdb.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/qtext.h"
#include "core/settings/password.h"
#include "core/settings/settings_keys.h"
#include "core/store/fulltext.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/shared/dialogparts.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;
using zel::ui::Guarded;
using zel::ui::MsgButtons;
using zel::ui::MsgIcon;
using zel::ui::MsgResult;
using zel::ui::NewButton;
using zel::ui::NewEdit;
using zel::ui::NewPasswordEdit;
using zel::ui::NewLabel;

TFrmDb::TFrmDb(TFrmZel& owner) : QDialog(&owner), owner_(owner) {
    setObjectName(QStringLiteral("FrmDb"));
    setWindowTitle(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ設定"));
    setFont(zel::ui::PGothicFont(9));
    setFixedSize(271, 193);  // a dialog border: no resizing

    Label1 = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("ｻｰﾊﾞｰ名"), 8, 12);
    EdtHost = NewEdit(this, QStringLiteral("EdtHost"), {80, 8, 183, 21});
    Label2 = NewLabel(this, QStringLiteral("Label2"), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名"), 8, 38);
    EdtName = NewEdit(this, QStringLiteral("EdtName"), {80, 34, 183, 21});
    Label3 = NewLabel(this, QStringLiteral("Label3"), QStringLiteral("ﾕｰｻﾞ"), 8, 64);
    EdtUser = NewEdit(this, QStringLiteral("EdtUser"), {80, 60, 183, 21});
    Label4 = NewLabel(this, QStringLiteral("Label4"), QStringLiteral("ﾊﾟｽﾜｰﾄﾞ"), 8, 90);
    EdtPasswd = NewPasswordEdit(this, QStringLiteral("EdtPasswd"), {80, 86, 183, 21});

    BtnConnect =
        NewButton(this, QStringLiteral("BtnConnect"), QStringLiteral("接続(&S)"), {8, 112, 65, 21});
    LblState = NewLabel(this, QStringLiteral("LblState"), QString(), 80, 116);
    LblState->setFixedWidth(183);
    BtnInit =
        NewButton(this, QStringLiteral("BtnInit"), QStringLiteral("ﾃｰﾌﾞﾙ初期化"), {8, 137, 81, 25});
    BtnOk = NewButton(this, QStringLiteral("BtnOk"), QStringLiteral("&OK"), {142, 137, 57, 25});
    BtnCancel =
        NewButton(this, QStringLiteral("BtnCancel"), QStringLiteral("&Cancel"), {206, 137, 57, 25});

    BtnFulltext = NewButton(this, QStringLiteral("BtnFulltext"),
                            QStringLiteral("全文検索の索引を作成"), {8, 166, 150, 21});
    BtnFulltextOff = NewButton(this, QStringLiteral("BtnFulltextOff"),
                               QStringLiteral("索引を削除"), {164, 166, 99, 21});

    // The tab order follows this array: each widget is chained to the next, giving nine links for
    // ten widgets.
    QWidget* order[] = {EdtHost, EdtName, EdtUser,   EdtPasswd,   BtnConnect,
                        BtnInit, BtnOk,   BtnCancel, BtnFulltext, BtnFulltextOff};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(BtnOk, &QPushButton::clicked, this, Guarded([this] { BtnOkClick(); }));
    connect(BtnCancel, &QPushButton::clicked, this, Guarded([this] { BtnCancelClick(); }));
    connect(BtnConnect, &QPushButton::clicked, this, Guarded([this] { BtnConnectClick(); }));
    connect(BtnInit, &QPushButton::clicked, this, Guarded([this] { BtnInitClick(); }));
    connect(BtnFulltext, &QPushButton::clicked, this, Guarded([this] { BtnFulltextClick(); }));
    connect(BtnFulltextOff, &QPushButton::clicked, this,
            Guarded([this] { BtnFulltextOffClick(); }));
}

void TFrmDb::LoadFields() {
    const zel::Settings& settings = owner_.Settings;
    EdtHost->setText(Q(settings.Get(keys::DBHost)));
    EdtName->setText(Q(settings.Get(keys::DBName)));
    EdtUser->setText(Q(settings.Get(keys::DBUser)));
    if (!settings.Get(keys::DBName).empty())
        EdtPasswd->setText(Q(zel::ReadDbPassword(settings, owner_.Credentials)));
}

zel::DbFields TFrmDb::Fields() const {
    // Each field is converted to Shift_JIS with S, in the order host, name, user, password.
    return {S(EdtHost->text()), S(EdtName->text()), S(EdtUser->text()), S(EdtPasswd->text())};
}

int TFrmDb::ShowModal() {
    const QRect area = owner_.frameGeometry();
    // The dialog is centred on the main window's frame, title bar included, not on its client
    // area.
    move(area.center() - QPoint(width() / 2, height() / 2));
    return exec();
}

bool TFrmDb::NameGiven() {
    if (!EdtName->text().isEmpty()) return true;
    EdtName->setFocus();
    // The focus goes to the empty field first, so the user lands on it after closing the message.
    zel::ui::MessageBox(zel::text::kNotEntered, zel::text::kDbNameCaption);
    return false;
}

void TFrmDb::BtnOkClick() {
    if (NameGiven()) accept();
}

void TFrmDb::BtnCancelClick() { reject(); }

void TFrmDb::BtnConnectClick() {
    // Every button but Cancel passes through this check, so an empty name stops each of them
    // before any connection attempt.
    if (!NameGiven()) return;
    const zel::DbFields f = Fields();
    // The program's own connection: on failure the program is no longer connected.
    if (owner_.ConnectDatabase(f.host, f.name, false, f.password, f.user))
        LblState->setText(QStringLiteral("接続成功"));
}

void TFrmDb::BtnInitClick() {
    // Without a database name the test does nothing, and a connection the program already had
    // is the one the script runs on.
    BtnConnectClick();
    if (!owner_.Connected()) return;
    // Anything but OK stops here, before the script file is read.
    if (zel::ui::MessageBox(zel::text::kCreateTablesQuestion, zel::text::kInitCaption,
                            MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    // A missing or unreadable file stops here with its error; nothing has run.
    const std::vector<std::string> statements =
        zel::SplitInitScript(zel::ReadScriptLines(owner_.ProgramFolder + "inittbl.sql"));
    // Each failing statement: its error, a blank line and its text; the rest still run.
    for (const std::string& failure : zel::RunInitScript(owner_.DM1, statements))
        zel::ui::MessageBox(failure, zel::text::kErrorCaption, MsgButtons::Ok, MsgIcon::Error);
    // Tables made just now: the list reads mail_list from here on, as after a connection.
    owner_.PrepareListTable();
    // This message is shown after the list table is prepared, even when some statements failed.
    zel::ui::MessageBox(zel::text::kInitDone, zel::text::kInitCaption);
}

namespace {

// The wait cursor while the index is made, restored however that ends.
class WaitCursor {
  public:
    // The cursor is set in the constructor and restored in the destructor, so it returns when the
    // scope ends, whether by return or by an exception from FulltextOn.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The caption goes through S because MessageBox takes Shift_JIS text.
std::string FulltextCaption() { return S(QStringLiteral("全文検索")); }

}  // namespace

void TFrmDb::BtnFulltextClick() {
    BtnConnectClick();
    // As in BtnInitClick, the program's connection state decides, not the test's result.
    if (!owner_.Connected()) return;
    // The engine check comes before the question, so a server without the engine never asks.
    if (!zel::FulltextEngineAvailable(owner_.DM1)) throw zel::ZelError(zel::kNoFulltextEngine);
    if (zel::ui::MessageBox(S(QStringLiteral("全文検索の索引を作成しますか?\n"
                                             "(ﾒｰﾙの数により数分かかります)")),
                            FulltextCaption(), MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    // The label's text is saved so it can replace the progress messages once indexing returns.
    const QString before = LblState->text();
    {
        WaitCursor wait;
        const zel::DbFields f = Fields();
        // done and total count copied messages; once indexing is true only total is shown, e.g.
        // 索引作成中 (1200通) for a total of 1200.
        const auto progress = [this](std::int64_t done, std::int64_t total, bool indexing) {
            LblState->setText(indexing ? QStringLiteral("索引作成中 (%1通)").arg(total)
                                       : QStringLiteral("ｺﾋﾟｰ中 %1/%2通").arg(done).arg(total));
            // User input is excluded, so the label repaints without letting the user click another
            // button mid-run.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        // On a connection of its own to the same store: the keys are one long statement.
        zel::FulltextOn({f.host, f.name, f.user, f.password}, progress);
        LblState->setText(before);
    }
    // The row count shown is read back through the program's connection after indexing.
    const zel::FulltextSize size = zel::ReadFulltextSize(owner_.DM1);
    zel::ui::MessageBox(S(QStringLiteral("全文検索の索引を作成しました。(%1通)").arg(size.rows)),
                        FulltextCaption());
}

void TFrmDb::BtnFulltextOffClick() {
    BtnConnectClick();
    if (!owner_.Connected()) return;
    if (zel::ui::MessageBox(S(QStringLiteral("全文検索の索引を削除しますか?")),
                            FulltextCaption(), MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    // There is no engine check here: dropping goes straight to FulltextOff.
    zel::FulltextOff(owner_.DM1);
    zel::ui::MessageBox(S(QStringLiteral("全文検索の索引を削除しました。")), FulltextCaption());
}

// Settings and the settings file are written before connecting, so the entered values stay stored
// even when the connection fails.
void mnDatabaseClick(TFrmZel& frmZel, TFrmDb& frmDb) {
    frmDb.LoadFields();
    // Cancel or closing the dialog leaves Settings, the credential store and the connection as
    // they were.
    if (frmDb.ShowModal() != QDialog::Accepted) return;
    const zel::DbFields f = frmDb.Fields();
    zel::WriteDbSettings(frmZel.Settings, frmZel.Credentials, f);
    frmZel.WriteSettingsFile();
    if (!frmZel.ConnectDatabase(f.host, f.name, true, f.password, f.user)) return;
    // The columns, menus and folder tree are rebuilt only after a successful connection.
    frmZel.SetupMailColumns();
    frmZel.BuildStateMenu();
    frmZel.LoadFolderTree();
    frmZel.BuildReceiveMenu();
}
