// The dialog "ﾃﾞｰﾀﾍﾞｰｽ設定": its controls, OK and Cancel through the main window's command, the
// connection test on the program's own connection and the table creation from inittbl.sql of
// the program folder. Message boxes are answered through the seam. ctest runs it without a
// Secret Service, so the database password stays in the session's memory. The cases with a
// store use the private MariaDB and skip without ZEL_TEST_DB_SOCKET.

#include "ui/settings/frmdb.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/test_text.h"
#include "core/qtext.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/store/fulltext.h"
#include "core/texts.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

using zel::ui::MsgButtons;
using zel::ui::MsgIcon;
using zel::ui::MsgResult;

namespace {

using Lines = std::vector<std::string>;

// A program in a folder of its own: zel.ini holds iniLines (none: the first start).
class Started {
  public:
    // Writes zel.ini only when lines are given, so a default Started has no ini file at all and
    // CreateProgram meets a first start; the log is cleared afterwards so that each case counts
    // only its own message boxes.
    explicit Started(const Lines& iniLines = {}) {
        if (!iniLines.empty()) {
            zel::Settings ini;
            ini.Lines() = iniLines;
            ini.WriteFile(Folder() + "zel.ini");
        }
        // Folder() ends in "/", so the program finds zel.ini and inittbl.sql by appending their
        // names to it.
        program_ = zel::ui::CreateProgram(Folder());
        log.shown.clear();  // the first-run guidance
    }
    // Keeps the trailing slash so callers can append a file name directly, e.g. Folder() +
    // "inittbl.sql".
    std::string Folder() const { return dir_.path().toStdString() + "/"; }
    // Main, Db and Dm dereference program_, so references taken from them are valid only while
    // this Started lives.
    TFrmZel& Main() { return *program_->FrmZel; }
    TFrmDb& Db() { return *program_->FrmDb; }
    zel::TDM1& Dm() { return *program_->DM1; }
    // The dialog as the command fills it, shown without a modal loop so the test can work it.
    TFrmDb& Open() {
        // LoadFields fills the edits from the program's Settings as the menu command would; show()
        // instead of exec() leaves the test free to click buttons without a nested loop.
        Db().LoadFields();
        Db().show();
        return Db();
    }
    // The command itself: work runs while the dialog is modal and ends it with a button.
    void Command(const std::function<void(TFrmDb&)>& work) {
        bool modal = false;
        QTimer::singleShot(0, &Db(), [&] {
            // Stays false if the timer fires when the dialog is not up as a modal window, which
            // the QVERIFY below then reports.
            modal = Db().isModal() && Db().isVisible();
            work(Db());
        });
        Main().mnDatabase->trigger();
        // A failing QVERIFY returns from Command only; QTest still records the failure for the
        // running case.
        QVERIFY(modal);
        QVERIFY(!Db().isVisible());
    }
    void Fill(const std::string& host, const std::string& name, const std::string& user,
              const std::string& password) {
        // An empty string clears the field, which is how the cases test the empty database name.
        Db().EdtHost->setText(zel::Q(host));
        Db().EdtName->setText(zel::Q(name));
        Db().EdtUser->setText(zel::Q(user));
        Db().EdtPasswd->setText(zel::Q(password));
    }
    // The script of the program folder; none when lines is empty.
    void WriteScript(const Lines& lines) {
        const std::string path = Folder() + "inittbl.sql";
        // The old script is removed first, so an empty list leaves the folder with no inittbl.sql,
        // the missing-file case.
        QFile::remove(QString::fromStdString(path));
        if (lines.empty()) return;
        zel::Settings text;  // lines joined with CR LF, as any text file
        text.Lines() = lines;
        text.WriteFile(path);
    }
    // Texts of the logged boxes that carry the caption, in the order they were shown.
    std::vector<std::string> Messages(const char* caption) const {
        std::vector<std::string> texts;
        for (const zel::ui::MessageRequest& r : log.WithCaption(caption)) texts.push_back(r.text);
        return texts;
    }

    // Public so the cases can read shown, clear it between steps and put answers into queue, which
    // are used up one per question.
    zeltest::MessageLog log;

  private:
    // Removed with its contents when Started is destroyed.
    QTemporaryDir dir_;
    // Declared after dir_, so the program is destroyed before its folder is removed.
    std::unique_ptr<zel::ui::Program> program_;
};

// Ini lines that point the program at a test database over the socket as the OS user, with no
// password line.
Lines StoreIni(const zeltest::TestDatabase& db) {
    return {"Caption=zel", "DBHost=" + zeltest::TestDbSocket(), "DBName=" + db.Name(),
            "DBUser=" + zeltest::OsUser()};
}

// The schema name is quoted into the SQL; the count comes back as text, e.g. "0" for a fresh
// database and "11" after the init script.
std::string TableCount(zel::TDM1& dm, const std::string& database) {
    return zeltest::Scalar(
        dm, "select count(*) from information_schema.tables where table_schema='" + database + "'");
}

// Only the top-level items, column 0; subfolders are not listed.
QStringList Folders(const QTreeWidget* tree) {
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) names << tree->topLevelItem(i)->text(0);
    return names;
}

}  // namespace

// QTest::qExec runs each private slot as one case, in the order declared.
class FrmDbTest : public QObject {
    Q_OBJECT
  private slots:
    void controlsAndTabOrder();
    void nameIsRequiredAndCancelStoresNothing();
    void okStoresTheSettingsAndConnectsAnew();
    void connectionTestConnectsTheProgram();
    void tablesAreCreatedAfterTheQuestion();
    void scriptFailuresAreShownAndTheRestRuns();
    void fulltextIndexIsMadeAndDropped();
};

void FrmDbTest::controlsAndTabOrder() {
    Started s;
    QVERIFY(s.Main().mnDatabase->isEnabled());
    QCOMPARE(s.Main().mnDatabase->text(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ設定(&D)"));
    QPoint centre;
    s.Command([&](TFrmDb& db) {
        centre = db.frameGeometry().center();
        db.BtnCancel->click();
    });
    // A tolerance of 4 pixels in x plus y, since the dialog's frame and the main window's frame
    // are rounded differently.
    QVERIFY((centre - s.Main().frameGeometry().center()).manhattanLength() <=
            4);  // rounding, frame margins

    TFrmDb& db = s.Open();
    QCOMPARE(db.windowTitle(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ設定"));
    QCOMPARE(db.size(), QSize(271, 193));
    // Equal minimum and maximum sizes mean the frame cannot be resized.
    QCOMPARE(db.minimumSize(), db.maximumSize());
    const std::pair<QLabel*, QString> labels[] = {{db.Label1, QStringLiteral("ｻｰﾊﾞｰ名")},
                                                  {db.Label2, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名")},
                                                  {db.Label3, QStringLiteral("ﾕｰｻﾞ")},
                                                  {db.Label4, QStringLiteral("ﾊﾟｽﾜｰﾄﾞ")},
                                                  {db.LblState, QString()}};
    for (const auto& [label, text] : labels) QCOMPARE(label->text(), text);
    const std::pair<QPushButton*, QString> buttons[] = {{db.BtnConnect, QStringLiteral("接続(&S)")},
                                                        {db.BtnInit, QStringLiteral("ﾃｰﾌﾞﾙ初期化")},
                                                        {db.BtnOk, QStringLiteral("&OK")},
                                                        {db.BtnCancel, QStringLiteral("&Cancel")},
                                                        {db.BtnFulltext, QStringLiteral("全文検索の索引を作成")},
                                                        {db.BtnFulltextOff, QStringLiteral("索引を削除")}};
    for (const auto& [button, text] : buttons) {
        QCOMPARE(button->text(), text);
        // Each button must lie wholly inside the dialog's client rectangle.
        QVERIFY(db.rect().contains(button->geometry()));
    }
    db.EdtPasswd->setText(QStringLiteral("pw!"));
    // Password echo masks each character, so three typed characters show as "***".
    QCOMPARE(db.EdtPasswd->displayText(), QStringLiteral("***"));

    // Key clicks go to the focus widget, which is set only once the dialog is the active window.
    QApplication::setActiveWindow(&db);
    QVERIFY(QTest::qWaitForWindowActive(&db));
    db.EdtHost->setFocus();
    // Ten Tab presses from EdtHost, the last of which must bring the focus back to EdtHost, so the
    // order closes into a cycle.
    const QWidget* order[] = {db.EdtName,   db.EdtUser,     db.EdtPasswd,      db.BtnConnect,
                              db.BtnInit,   db.BtnOk,       db.BtnCancel,      db.BtnFulltext,
                              db.BtnFulltextOff, db.EdtHost};
    for (const QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    db.BtnCancel->click();
    QVERIFY(s.log.shown.empty());
}

void FrmDbTest::nameIsRequiredAndCancelStoresNothing() {
    // No DBName line, so the dialog opens with an empty name field.
    Started s({"Caption=zel", "DBHost=old.host", "DBUser=me"});
    // A copy taken before the dialog runs, compared after Cancel and the close box to prove
    // neither stored anything.
    const Lines before = s.Main().Settings.Lines();
    s.Command([&](TFrmDb& db) {
        QCOMPARE(db.EdtHost->text(), QStringLiteral("old.host"));
        QCOMPARE(db.EdtUser->text(), QStringLiteral("me"));
        s.Fill("new.host", "", "you", "typed");
        // OK and the test both stop at the empty name, which takes the focus.
        db.BtnOk->click();
        QVERIFY(db.isVisible());
        QCOMPARE(db.focusWidget(), db.EdtName);
        // The connection test stops at the same check: LblState stays empty, so no connection was
        // tried.
        db.BtnConnect->click();
        QCOMPARE(db.LblState->text(), QString());
        db.BtnCancel->click();
    });
    // One warning from OK and one from the connection test, both with the same text, caption and
    // plain Ok button.
    QCOMPARE(s.log.shown.size(), size_t{2});
    for (const zel::ui::MessageRequest& r : s.log.shown) {
        QCOMPARE(r.text, std::string(zel::text::kNotEntered));
        QCOMPARE(r.caption, std::string(zel::text::kDbNameCaption));
        QCOMPARE(r.icon, MsgIcon::None);
        QCOMPARE(r.buttons, MsgButtons::Ok);
    }
    QVERIFY(!s.Main().Connected());
    QCOMPARE(s.Main().Settings.Lines(), before);

    // Opened again: the fields come from Settings, but without a database name the password
    // field keeps what was typed last.
    s.Command([&](TFrmDb& db) {
        QCOMPARE(db.EdtHost->text(), QStringLiteral("old.host"));
        QCOMPARE(db.EdtName->text(), QString());
        QCOMPARE(db.EdtUser->text(), QStringLiteral("me"));
        QCOMPARE(db.EdtPasswd->text(), QStringLiteral("typed"));
        db.reject();  // the frame's close box
    });
    QCOMPARE(s.Main().Settings.Lines(), before);
    // Nothing typed reached the credential store, because only OK stores it.
    QCOMPARE(zel::ReadDbPassword(s.Main().Settings, s.Main().Credentials), std::string());
}

void FrmDbTest::okStoresTheSettingsAndConnectsAnew() {
    if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    zeltest::TestDatabase first, second;
    // Each database must get its tables from the init script with an empty result.
    QVERIFY(first.RunInitScript().empty());
    QVERIFY(second.RunInitScript().empty());
    {
        // A connection of its own, closed at the end of the block, that gives the second store a
        // fifth folder so the two stores can be told apart by folder count, 4 against 5.
        zel::TDM1 dm;
        dm.ConnectDatabase(second.Params());
        dm.ExecSql(
            "insert into dir (d_id,p_id,name,filter,allfilter) values "
            "(5,0,'second only','d_id=5',0)");
    }
    Started s(StoreIni(first));
    TFrmZel& w = s.Main();
    QVERIFY(w.Connected());
    QCOMPARE(w.TreeView1->topLevelItemCount(), 4);
    QVERIFY(w.SelectedFolderId() != 0);

    // The database name makes the password unique, so a search for it in message texts and zel.ini
    // cannot hit anything else.
    const std::string password = "pw-" + second.Name();
    s.Command([&](TFrmDb& db) {
        QCOMPARE(db.EdtName->text(), QString::fromStdString(first.Name()));
        db.EdtName->setText(QString::fromStdString(second.Name()));
        db.EdtPasswd->setText(QString::fromStdString(password));
        db.BtnOk->click();
    });
    const zel::Settings& set = w.Settings;
    QCOMPARE(set.Get("DBHost"), zeltest::TestDbSocket());
    QCOMPARE(set.Get("DBName"), second.Name());
    QCOMPARE(set.Get("DBUser"), zeltest::OsUser());
    // The password is kept out of the ini lines; it is read back through Credentials instead.
    QVERIFY(!set.IndexOf("DBPasswd").has_value());
    QCOMPARE(zel::ReadDbPassword(set, w.Credentials), password);

    // Connected to the new store: its folders listed, none selected.
    QVERIFY(w.Connected());
    QCOMPARE(zeltest::Scalar(s.Dm(), "select database()"), second.Name());
    QCOMPARE(w.TreeView1->topLevelItemCount(), 5);
    QVERIFY(Folders(w.TreeView1).contains(QStringLiteral("second only")));
    // The reconnect clears the folder selection, so 0 means no folder selected.
    QCOMPARE(w.SelectedFolderId(), 0LL);

    // The password is in no message and not in zel.ini.
    for (const zel::ui::MessageRequest& r : s.log.shown)
        QVERIFY2(r.text.find(password) == std::string::npos, r.text.c_str());
    QCOMPARE(s.log.WithCaption(zel::text::kErrorCaption).size(), size_t{0});
    // zel.ini is read after the main window closes, and the check below finds the new name there.
    w.show();
    QVERIFY(w.close());
    const zel::Settings saved = zel::Settings::ReadFile(s.Folder() + "zel.ini");
    QCOMPARE(saved.Get("DBName"), second.Name());
    QVERIFY(saved.ToText().find(password) == std::string::npos);
}

void FrmDbTest::connectionTestConnectsTheProgram() {
    if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    // The second database has no tables; connecting to it is enough for the test.
    zeltest::TestDatabase first, second;
    QVERIFY(first.RunInitScript().empty());
    Started s(StoreIni(first));
    TFrmZel& w = s.Main();
    const QStringList folders = Folders(w.TreeView1);
    TFrmDb& db = s.Open();

    db.EdtName->setText(QString::fromStdString(second.Name()));
    db.BtnConnect->click();
    QCOMPARE(db.LblState->text(), QStringLiteral("接続成功"));
    QVERIFY(w.Connected());
    QCOMPARE(zeltest::Scalar(s.Dm(), "select database()"), second.Name());
    // A connection test switches the program's connection but leaves the folder tree as it was
    // read from the first store.
    QCOMPARE(Folders(w.TreeView1), folders);  // the tree is not read again
    QVERIFY(s.log.shown.empty());

    // A server that is not there: the error, the program unconnected, the label as it was.
    db.EdtHost->setText(QStringLiteral("/nonexistent/mysqld.sock"));
    db.BtnConnect->click();
    const auto errors = s.log.WithCaption(zel::text::kErrorCaption);
    QCOMPARE(errors.size(), size_t{1});
    QCOMPARE(errors[0].icon, MsgIcon::Error);
    QVERIFY(errors[0].text.starts_with(zel::text::kConnectionError));
    QVERIFY(!w.Connected());
    // A failed test leaves the label from the last success rather than clearing it.
    QCOMPARE(db.LblState->text(), QStringLiteral("接続成功"));

    // Cancel after a successful test: connected to the tested store, Settings name the old.
    db.EdtHost->setText(QString::fromStdString(zeltest::TestDbSocket()));
    db.BtnConnect->click();
    // Cancel after a successful test keeps that connection, while Settings still name the first
    // database.
    db.BtnCancel->click();
    QVERIFY(w.Connected());
    QCOMPARE(zeltest::Scalar(s.Dm(), "select database()"), second.Name());
    QCOMPARE(w.Settings.Get("DBName"), first.Name());
    s.Open();
    QCOMPARE(db.LblState->text(), QStringLiteral("接続成功"));  // kept between uses
    db.BtnCancel->click();
}

void FrmDbTest::tablesAreCreatedAfterTheQuestion() {
    if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    // An empty database: tables appear only if the dialog runs the script.
    zeltest::TestDatabase empty;
    Started s;
    // The real init script, placed in the program folder where the dialog looks for it.
    QFile::copy(QString::fromStdString(zeltest::InitScriptPath()),
                QString::fromStdString(s.Folder() + "inittbl.sql"));
    TFrmDb& db = s.Open();
    s.Fill(zeltest::TestDbSocket(), empty.Name(), zeltest::OsUser(), "");

    // The first answer refuses the question; the connection is still made, so the label shows
    // success while no table exists.
    s.log.queue = {MsgResult::Cancel};
    db.BtnInit->click();
    QCOMPARE(db.LblState->text(), QStringLiteral("接続成功"));
    const auto asked = s.log.WithCaption(zel::text::kInitCaption);
    QCOMPARE(asked.size(), size_t{1});
    QCOMPARE(asked[0].text, std::string(zel::text::kCreateTablesQuestion));
    QCOMPARE(asked[0].buttons, MsgButtons::OkCancel);
    QCOMPARE(asked[0].icon, MsgIcon::None);
    QCOMPARE(TableCount(s.Dm(), empty.Name()), std::string("0"));

    s.log.shown.clear();
    s.log.queue = {MsgResult::Ok};
    db.BtnInit->click();
    QCOMPARE(s.Messages(zel::text::kInitCaption),
             (Lines{zel::text::kCreateTablesQuestion, zel::text::kInitDone}));
    QCOMPARE(s.log.shown.size(), size_t{2});
    // The script creates 11 tables and 4 folder rows, the same 4 the store-backed cases see in the
    // tree.
    QCOMPARE(TableCount(s.Dm(), empty.Name()), std::string("11"));
    QCOMPARE(zeltest::Scalar(s.Dm(), "select count(*) from dir"), std::string("4"));
    // The dialog's fields connected the program, but Settings got no name, because only OK stores.
    QCOMPARE(s.Main().Settings.Get("DBName"), std::string());  // only OK stores
    db.BtnCancel->click();
}

void FrmDbTest::scriptFailuresAreShownAndTheRestRuns() {
    if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    zeltest::TestDatabase store;
    Started s;
    // Only the first ";" of a line ends a statement; the last one lacks its ";".
    s.WriteScript({"create table t (a int);", "insert into t values (1);insert into t values (2);",
                   "insert into t", " values (3);", "insert into t values (4)"});
    TFrmDb& db = s.Open();
    s.Fill(zeltest::TestDbSocket(), store.Name(), zeltest::OsUser(), "");
    db.BtnInit->click();
    auto errors = s.log.WithCaption(zel::text::kErrorCaption);
    QCOMPARE(errors.size(), size_t{1});
    QCOMPARE(errors[0].icon, MsgIcon::Error);
    QVERIFY(errors[0].text.find("SQL syntax") != std::string::npos);
    // Line two runs as one statement, the text before its first ";" joined to the rest, and fails;
    // the error ends with that statement after a blank line.
    QVERIFY(errors[0].text.ends_with("\n\ninsert into t values (1)insert into t values (2);"));
    // A failed statement is reported and the following ones still run, so the done message
    // follows.
    QCOMPARE(s.Messages(zel::text::kInitCaption).back(), std::string(zel::text::kInitDone));
    // Only lines three and four, joined into one statement, insert a row; line five has no ";" and
    // never runs, so t holds just 3.
    QCOMPARE(zeltest::Scalar(s.Dm(), "select group_concat(a) from t"), std::string("3"));

    // Without the file: its error, nothing run, no "完了しました。".
    s.WriteScript({});
    s.log.shown.clear();
    db.BtnInit->click();
    errors = s.log.WithCaption(zel::text::kErrorCaption);
    QCOMPARE(errors.size(), size_t{1});
    // The missing file is named by its full path in the program folder.
    QVERIFY(errors[0].text.find(s.Folder() + "inittbl.sql") != std::string::npos);
    // The question comes before the file is read, so it is asked even when the file is absent.
    QCOMPARE(s.Messages(zel::text::kInitCaption), Lines{zel::text::kCreateTablesQuestion});

    // A server that cannot be reached: its error and no question.
    s.log.shown.clear();
    db.EdtHost->setText(QStringLiteral("/nonexistent/mysqld.sock"));
    db.BtnInit->click();
    QCOMPARE(s.log.WithCaption(zel::text::kErrorCaption).size(), size_t{1});
    // An unreachable server stops the dialog before the question.
    QCOMPARE(s.Messages(zel::text::kInitCaption), Lines{});

    // An empty name stops the test, but a connection the program has is the one used.
    db.EdtHost->setText(QString::fromStdString(zeltest::TestDbSocket()));
    db.BtnConnect->click();
    db.EdtName->clear();
    s.log.shown.clear();
    // Two answers used in order: Ok for the name warning, Cancel for the question, so nothing is
    // run.
    s.log.queue = {MsgResult::Ok, MsgResult::Cancel};
    db.BtnInit->click();
    QCOMPARE(s.Messages(zel::text::kDbNameCaption), Lines{zel::text::kNotEntered});
    QCOMPARE(s.Messages(zel::text::kInitCaption), Lines{zel::text::kCreateTablesQuestion});
    db.BtnCancel->click();
}

void FrmDbTest::fulltextIndexIsMadeAndDropped() {
    if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    zeltest::TestDatabase store;
    QVERIFY(store.RunInitScript().empty());
    Started s;
    TFrmDb& db = s.Open();
    s.Fill(zeltest::TestDbSocket(), store.Name(), zeltest::OsUser(), "");
    // The caption is converted with zel::S so it compares with the logged captions.
    const std::string caption = zel::S(QStringLiteral("全文検索"));
    db.BtnConnect->click();
    // Connected through the button above, so the engine check runs on the test database.
    if (!zel::FulltextEngineAvailable(s.Dm())) {
        // Said through the error display, before any question; nothing made.
        s.log.shown.clear();
        db.BtnFulltext->click();
        QCOMPARE(s.Messages(zel::text::kErrorCaption), Lines{zel::kNoFulltextEngine});
        QCOMPARE(s.Messages(caption.c_str()), Lines{});
        // QSKIP ends this case as skipped; the steps below need the engine.
        QSKIP("the private MariaDB has no Mroonga engine: the rest needs it");
    }
    // One message, so the report below counts "(1通)".
    s.Dm().ExecSql("insert into mail (m_id,d_id,s_id,subject,body) values (1,1,1,'a','b')");

    s.log.shown.clear();
    // Cancel on the question leaves the index off.
    s.log.queue = {MsgResult::Cancel};
    db.BtnFulltext->click();
    QCOMPARE(zel::ReadFulltextState(s.Dm()), zel::FulltextState::Off);

    s.log.shown.clear();
    // The queue is empty now, and with the log's default answer the index is made.
    db.BtnFulltext->click();
    const Lines made = s.Messages(caption.c_str());
    QCOMPARE(made.size(), size_t{2});
    // The second message reports how many messages were indexed.
    QVERIFY(made[1].find(zel::S(QStringLiteral("作成しました。(1通)"))) != std::string::npos);
    QCOMPARE(zel::ReadFulltextState(s.Dm()), zel::FulltextState::On);
    QCOMPARE(db.LblState->text(), QStringLiteral("接続成功"));
    // No override cursor is left set once the work is done.
    QVERIFY(!QApplication::overrideCursor());

    s.log.shown.clear();
    db.BtnFulltextOff->click();
    // Dropping the index also shows two messages under the full-text caption.
    QCOMPARE(s.Messages(caption.c_str()).size(), size_t{2});
    QCOMPARE(zel::ReadFulltextState(s.Dm()), zel::FulltextState::Off);
    db.BtnCancel->click();
}

int main(int argc, char** argv) {
    // The application object has to exist before any widget; the font substitutions are installed
    // before the first case builds its windows.
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    FrmDbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmdb_test.moc"
