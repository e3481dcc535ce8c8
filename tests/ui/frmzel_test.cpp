// The main window's life: first and second start, a store that cannot be reached, a store
// that can, the menus, the pane-bound shortcuts, the close and the error display.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"

using zel::ui::MessageRequest;
using zel::ui::MsgIcon;
using zel::ui::MsgResult;

namespace {

using zeltest::MessageLog;

// Returns the temporary folder's path with a trailing slash, so callers append a file name
// directly; CreateProgram takes the start folder in this form.
std::string Folder(const QTemporaryDir& dir) { return dir.path().toStdString() + "/"; }

// Reads zel.ini from the start folder. The window writes that file when it closes, so tests call
// this after close() to see what was saved.
zel::Settings ReadIni(const QTemporaryDir& dir) {
    return zel::Settings::ReadFile(Folder(dir) + "zel.ini");
}

// Replaces zel.ini with exactly these "Key=value" lines before a start, so a test sets only the
// keys it cares about and the program falls back to its defaults for the rest.
void WriteIni(const QTemporaryDir& dir, const std::vector<std::string>& lines) {
    zel::Settings s;
    s.Lines() = lines;
    s.WriteFile(Folder(dir) + "zel.ini");
}

// One grid column as the window shows it: the header text, the field name the model reports under
// FieldRole (empty when the column is unbound), and the view's width in pixels.
struct Column {
    std::string title;
    std::string field;
    int width;
};

// Walks DBGrid1's model columns in order. For each it takes the header text through zel::S, the
// FieldRole bytes and the view's current width, so titles, bindings and widths can be compared in
// one pass.
std::vector<Column> GridColumns(TFrmZel& w) {
    std::vector<Column> out;
    QAbstractItemModel* m = w.DBGrid1->model();
    for (int i = 0; i < m->columnCount(); ++i)
        out.push_back({zel::S(m->headerData(i, Qt::Horizontal).toString()),
                       m->headerData(i, Qt::Horizontal, zel::MailListModel::FieldRole)
                           .toByteArray()
                           .toStdString(),
                       w.DBGrid1->columnWidth(i)});
    return out;
}

// The five columns shown when no store is bound, all with an empty field. Joining five empty
// fields with '|' gives the four separators "||||", and the widths give "162|87|96|53|35"; those
// are the ColMail and ColMailSize strings a close writes.
const std::vector<Column> kUnboundColumns = {{"\x8C\x8F\x96\xBC", "", 162},  // 件名
                                             {"\x8D\xB7\x8F"
                                              "o\x90"
                                              "l",
                                              "", 87},                       // 差出人
                                             {"\x93\xFA\x95t", "", 96},      // 日付
                                             {"\xBB\xB2\xBD\xDE", "", 53},   // ｻｲｽﾞ
                                             {"\x8F\xF3\x91\xD4", "", 35}};  // 状態

// The size is checked first so the indexed loop stays inside both vectors. A failed QCOMPARE here
// records the failure and returns from this helper only; the calling test then carries on.
void CompareColumns(const std::vector<Column>& actual, const std::vector<Column>& expected) {
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].title, expected[i].title);
        QCOMPARE(actual[i].field, expected[i].field);
        QCOMPARE(actual[i].width, expected[i].width);
    }
}

// A receiver whose event handler raises the error the window layer must survive.
class Thrower : public QObject {
  public:
    // Throws only for QEvent::User and passes every other event type to QObject::event, so one
    // sendEvent triggers the throw while ordinary object events still work.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw zel::ZelError("event failed");
        return QObject::event(e);
    }
};

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without the suffix runs once per row, reading the row with QFETCH.
class FrmZelTest : public QObject {
    Q_OBJECT
  private slots:
    void firstStartShowsGuidanceAndSavesUnboundColumns();
    void secondStartResetsColumnsAndAppliesLayout();
    void missingLayoutKeysKeepTheLayout();
    void firstWindowFitsTheScreen_data();
    void firstWindowFitsTheScreen();
    void unconvertibleValueStopsStartup_data();
    void unconvertibleValueStopsStartup();
    void unreachableServerGivesOneErrorAndNoConnection();
    void connectedStartListsColumnsAndFolders();
    void menuItems_data();
    void menuItems();
    void paneShortcutsActOnlyInTheirPane();
    void failedSaveAsksWhetherToCloseWithoutSaving_data();
    void failedSaveAsksWhetherToCloseWithoutSaving();
    void fontStringsRoundTrip();
    void errorDisplayKeepsRunning();
    void sessionOnlyNoticeShownOnce_data();
    void sessionOnlyNoticeShownOnce();
    void inputDialogGivesItsText();
};

// The temporary folder is empty, so CreateProgram starts with no zel.ini. It must ask exactly one
// guidance message, leave the store unconnected and show unbound columns.
void FrmZelTest::firstStartShowsGuidanceAndSavesUnboundColumns() {
    QTemporaryDir dir;
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;

    QCOMPARE(log.shown.size(), size_t{1});
    QCOMPARE(log.shown[0].caption, std::string(zel::text::kGuidanceCaption));
    QCOMPARE(log.shown[0].text, std::string(zel::text::kGuidanceText));
    QCOMPARE(log.shown[0].icon, MsgIcon::None);
    // mainVisible[0] is the window's visibility at the moment the first message was requested.
    QVERIFY2(log.mainVisible[0], "the main window is shown before the guidance");

    QVERIFY(!w.Connected());
    QCOMPARE(w.windowTitle(), QStringLiteral("zel"));
    QCOMPARE(w.Timer1->interval(), 1000);
    QVERIFY(!w.Timer1->isActive());
    CompareColumns(GridColumns(w), kUnboundColumns);
    // Unbound columns sort nothing: no question, the sort order stays.
    emit w.DBGrid1->horizontalHeader()->sectionClicked(0);
    QCOMPARE(log.shown.size(), size_t{1});
    QCOMPARE(w.SortField, std::string("date"));

    // Closing is what writes zel.ini, so every read below sees the settings as this close left
    // them. close() returns true only if the window really closed.
    QVERIFY(w.close());
    const zel::Settings ini = ReadIni(dir);
    QCOMPARE(ini.Get("ColMail"), std::string("||||"));
    QCOMPARE(ini.Get("ColMailSize"), std::string("162|87|96|53|35"));
    QCOMPARE(ini.Get("AutoRecieve"), std::string("0"));
    QCOMPARE(ini.Get("DBMemoWrap"), std::string("0"));
    QCOMPARE(ini.Get("Caption"), std::string("zel"));
    QCOMPARE(ini.Get("TempDir"), Folder(dir) + "log");
    QCOMPARE(ini.Get("TenpDir"), Folder(dir) + "tenp");
    QCOMPARE(ini.Get("MaxMailSize"), std::string("2048"));
    QCOMPARE(ini.Get("ColAddress"), std::string("name|email|tel|company|belong"));
    QVERIFY(ini.IndexOf("pop0").has_value());
    // Size and splitter keys must match the live window at close, whatever sizes the screen gave
    // it. value_or(0) makes a missing key fail against any non-zero size.
    QCOMPARE(ini.GetInt("Width").value_or(0), w.width());
    QCOMPARE(ini.GetInt("Height").value_or(0), w.height());
    QCOMPARE(ini.GetInt("FrmBodyW").value_or(0), w.Splitter1->sizes().value(0));
    QCOMPARE(ini.GetInt("FrmBodyH").value_or(0), w.Splitter2->sizes().value(0));
    // ＭＳ Ｐゴシック, 15 pixels (11 points), window text on window background.
    QCOMPARE(ini.Get("DBMemoFont"), std::string("128|-2147483640|-15|\x82l\x82r \x82o\x83S\x83V\x83"
                                                "b\x83N|11|-2147483643"));
    QVERIFY(ini.IndexOf("TreeFont").has_value());
    QVERIFY(ini.IndexOf("DBMailGridFont").has_value());
    // The editor writes its own look.
    QVERIFY(ini.IndexOf("MegFont").has_value());
    QCOMPARE(ini.Get("MegWrap"), std::string("0"));
    QVERIFY(ini.IndexOf("MegLeft").has_value());
}

void FrmZelTest::secondStartResetsColumnsAndAppliesLayout() {
    QTemporaryDir dir;
    MessageLog log;
    {
        // The first program lives only inside this block, so it is destroyed before zel.ini is
        // edited and the second program reads the edited file.
        auto first = zel::ui::CreateProgram(Folder(dir));
        QVERIFY(first->FrmZel->close());
    }
    zel::Settings ini = ReadIni(dir);
    ini.SetInt("Width", 600);
    ini.SetInt("Height", 400);
    ini.SetInt("FrmBodyW", 120);
    ini.Set("DBMemoWrap", "1");
    ini.Set("AutoRecieve", "1");
    // DBMemoFont has six '|'-separated fields. Here the fifth, 12, comes back as the memo's point
    // size, and the whole string must come back unchanged when the window closes.
    ini.Set("DBMemoFont", "128|255|-16|\x82l\x82r \x96\xBE\x92\xA9|12|65535");  // ＭＳ 明朝
    ini.WriteFile(Folder(dir) + "zel.ini");

    auto second = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *second->FrmZel;
    // With no store, the stored "||||" is replaced in memory by the default field list and its
    // widths, yet the close still saves "||||" because the grid has no bound field.
    QCOMPARE(w.Settings.Get("ColMail"), std::string("subject|mailfrom|date|size|name"));
    QCOMPARE(w.Settings.Get("ColMailSize"), std::string("354|186|112|55|30"));
    QCOMPARE(w.size(), QSize(600, 400));
    QCOMPARE(w.Splitter1->sizes().value(0), 120);
    // DBMemoWrap=1 must wrap at the widget width, drop the horizontal scroll bar and check
    // popWrap. AutoRecieve=1 must start Timer1 and check its menu item.
    QCOMPARE(w.DBMemo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(w.DBMemo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(w.popWrap->isChecked());
    QVERIFY(w.Timer1->isActive());
    QVERIFY(w.mnAutoRecieve->isChecked());
    QCOMPARE(w.DBMemo1->font().pointSize(), 12);
    QCOMPARE(w.DBMemo1->palette().color(QPalette::Base), QColor(255, 255, 0));
    QCOMPARE(w.DBMemo1->palette().color(QPalette::Text), QColor(255, 0, 0));
    // The stored face resolves to an installed Japanese font, not a Latin stand-in.
    QCOMPARE(QFontInfo(w.DBMemo1->font()).family(), QStringLiteral("IPAMincho"));

    // Columns still unbound (no store): the reset happens again on the next start.
    QVERIFY(w.close());
    // The edited keys come back exactly as written: the window saves them from its own state
    // without rewriting them.
    const zel::Settings saved = ReadIni(dir);
    QCOMPARE(saved.Get("ColMail"), std::string("||||"));
    QCOMPARE(saved.Get("AutoRecieve"), std::string("1"));
    QCOMPARE(saved.Get("DBMemoWrap"), std::string("1"));
    QCOMPARE(saved.Get("DBMemoFont"),
             std::string("128|255|-16|\x82l\x82r \x96\xBE\x92\xA9|12|65535"));
}

// Only Caption and Width are stored. Every other layout value uses its default, and missing keys
// must not raise an error message.
void FrmZelTest::missingLayoutKeysKeepTheLayout() {
    QTemporaryDir dir;
    WriteIni(dir, {"Caption=mine", "Width=700"});
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;
    QCOMPARE(w.windowTitle(), QStringLiteral("mine"));
    // Width comes from the file. With no Height key the height is the fixed 338, not a share of
    // the screen.
    QCOMPARE(w.size(), QSize(700, 338));
    QCOMPARE(w.DBMemo1->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(w.Splitter2->sizes().value(0), 119);
    QCOMPARE(log.WithCaption(zel::text::kErrorCaption).size(), size_t{0});
}

void FrmZelTest::firstWindowFitsTheScreen_data() {
    // One row without a store and one with it, because folders and bound columns change what must
    // fit.
    QTest::addColumn<bool>("store");
    QTest::newRow("no store") << false;
    QTest::newRow("a store with its folders and columns") << true;
}

// Without a stored size the window takes about 70 % of the screen, centred; the tree shows
// the folder names whole, the list a dozen rows, and its columns up to date and size.
void FrmZelTest::firstWindowFitsTheScreen() {
    QFETCH(bool, store);
    std::unique_ptr<zeltest::TestDatabase> db;
    QTemporaryDir dir;
    if (store) {
        // The store row needs a socket from ZEL_TEST_DB_SOCKET. Its fresh database must run the
        // init script with an empty error result before zel.ini points the program at it.
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
        db = std::make_unique<zeltest::TestDatabase>();
        QVERIFY(db->RunInitScript().empty());
        WriteIni(dir, {"DBHost=" + zeltest::TestDbSocket(), "DBName=" + db->Name(),
                       "DBUser=" + zeltest::OsUser()});
    }
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.screen()->availableGeometry();
    // Integer maths: an available width of 1920 gives 1920 * 7 / 10 = 1344. Two pixels of slack
    // cover rounding in the window's own sizing.
    QVERIFY2(qAbs(w.width() - area.width() * 7 / 10) <= 2, qPrintable(QString::number(w.width())));
    QVERIFY2(qAbs(w.height() - area.height() * 7 / 10) <= 2,
             qPrintable(QString::number(w.height())));
    // The window's centre must lie within two pixels of the available area's centre on both axes.
    QVERIFY(qAbs(w.geometry().center().x() - area.center().x()) <= 2);
    QVERIFY(qAbs(w.geometry().center().y() - area.center().y()) <= 2);
    // The width is measured in the tree's own font, and indentation is added because a top-level
    // label starts after it.
    const int nameWidth = w.TreeView1->fontMetrics().horizontalAdvance(QStringLiteral("送信済み"));
    QVERIFY(w.TreeView1->viewport()->width() > nameWidth + w.TreeView1->indentation());
    QVERIFY2(w.DBGrid1->height() > 150, qPrintable(QString::number(w.DBGrid1->height())));
    // The checks below need folders and bound columns, which only exist with a store.
    if (!store) return;
    QCOMPARE(w.TreeView1->topLevelItemCount(), 4);
    for (int i = 0; i < w.TreeView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = w.TreeView1->topLevelItem(i);
        // Each label's left edge plus the advance of its text must fit inside the viewport, so no
        // folder name is clipped on the right.
        const QRect label = w.TreeView1->visualItemRect(item);
        QVERIFY2(label.left() + w.TreeView1->fontMetrics().horizontalAdvance(item->text(0)) <=
                     w.TreeView1->viewport()->width(),
                 qPrintable(item->text(0)));
    }
    const std::vector<Column> columns = GridColumns(w);
    // Widths are summed left to right until both date and size have been seen. With widths 300,
    // 150, 100, 50 and date third, size fourth, right is 600, and the viewport must be at least
    // that wide.
    int right = 0;
    bool dateSeen = false, sizeSeen = false;
    for (const Column& c : columns) {
        right += c.width;
        dateSeen |= c.field == "date";
        sizeSeen |= c.field == "size";
        if (dateSeen && sizeSeen) break;
    }
    QVERIFY(dateSeen && sizeSeen);
    QVERIFY2(right <= w.DBGrid1->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(right).arg(w.DBGrid1->viewport()->width())));
}

void FrmZelTest::unconvertibleValueStopsStartup_data() {
    // Each row stores one value that cannot be converted under one key. The error thrown must name
    // that key.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("width") << QByteArray("Width=abc") << QByteArray("Width");
    QTest::newRow("tree width") << QByteArray("FrmBodyW=12px") << QByteArray("FrmBodyW");
    // In this font string the fifth field, the size, is "nine" rather than a number.
    QTest::newRow("font size") << QByteArray("TreeFont=128|0|-12|x|nine|0")
                               << QByteArray("TreeFont");
}

void FrmZelTest::unconvertibleValueStopsStartup() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, key);
    QTemporaryDir dir;
    WriteIni(dir, {"Caption=zel", line.toStdString()});
    MessageLog log;
    try {
        // CreateProgram must throw rather than return, so reaching the QFAIL line counts as a
        // failure.
        auto program = zel::ui::CreateProgram(Folder(dir));
        QFAIL("start-up went on past an unconvertible value");
    } catch (const zel::ZelError& e) {
        QVERIFY2(std::string(e.what()).find(key.toStdString()) != std::string::npos, e.what());
    }
    // A failed start-up must leave the global main-window pointer null, so no half-built window
    // stays behind.
    QCOMPARE(::FrmZel, nullptr);
}

void FrmZelTest::unreachableServerGivesOneErrorAndNoConnection() {
    QTemporaryDir dir;
    // The socket path points into the empty temporary folder, where nothing listens, so connecting
    // fails.
    WriteIni(dir, {"DBHost=" + Folder(dir) + "no.sock", "DBName=zel", "DBUser=nobody"});
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;
    const auto errors = log.WithCaption(zel::text::kErrorCaption);
    QCOMPARE(errors.size(), size_t{1});
    QCOMPARE(errors[0].icon, MsgIcon::Error);
    QVERIFY(!errors[0].text.empty());
    // No guidance either, unlike the start with no zel.ini.
    QCOMPARE(log.WithCaption(zel::text::kGuidanceCaption).size(), size_t{0});
    QVERIFY(!w.Connected());
    QCOMPARE(w.TreeView1->topLevelItemCount(), 0);
    CompareColumns(GridColumns(w), kUnboundColumns);
    // With no connection nothing is selected in the tree, and SelectedFolderId gives 0.
    QCOMPARE(w.SelectedFolderId(), 0LL);
    w.show();
    // A window that never connected still saves on close, and its unbound grid writes "||||".
    QVERIFY(w.close());
    QCOMPARE(ReadIni(dir).Get("ColMail"), std::string("||||"));
}

void FrmZelTest::connectedStartListsColumnsAndFolders() {
    if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    zeltest::TestDatabase db;
    QVERIFY(db.RunInitScript().empty());
    QTemporaryDir dir;
    // The stored ColMail and ColMailSize bind a two-column grid. The titles come from the fields,
    // not from the column's position.
    WriteIni(dir, {"DBHost=" + zeltest::TestDbSocket(), "DBName=" + db.Name(),
                   "DBUser=" + zeltest::OsUser(), "ColMail=subject|name", "ColMailSize=300|40"});
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;
    QCOMPARE(log.WithCaption(zel::text::kErrorCaption).size(), size_t{0});
    QCOMPARE(log.WithCaption(zel::text::kGuidanceCaption).size(), size_t{0});
    QVERIFY(w.Connected());
    CompareColumns(GridColumns(w), {{"\x8C\x8F\x96\xBC", "subject", 300},  // 件名
                                    {"\x8F\xF3\x91\xD4", "name", 40}});    // 状態
    // StateColumn follows where the "name" field lands, index 1 in this layout.
    QCOMPARE(w.StateColumn, 1);
    QCOMPARE(w.TreeView1->topLevelItemCount(), 4);
    // The received mail's folder, wherever the tree lists it.
    QCOMPARE(w.SelectedFolderId(), 1LL);
    QCOMPARE(w.TreeView1->currentItem()->text(0), QStringLiteral("受信箱"));

    w.show();
    QVERIFY(w.close());
    // Bound columns are saved as they stand, with no reset to the defaults.
    QCOMPARE(ReadIni(dir).Get("ColMail"), std::string("subject|name"));
    QCOMPARE(ReadIni(dir).Get("ColMailSize"), std::string("300|40"));
}

void FrmZelTest::menuItems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("enabled");
    // A row's tag is also the action's object name, which menuItems passes to findChild. An empty
    // keys string means the action has no shortcut.
    const auto row = [](const char* name, const QString& caption, const char* keys, bool on) {
        QTest::newRow(name) << QString::fromLatin1(name) << caption << QString::fromLatin1(keys)
                            << on;
    };
    row("mnNewmail", QStringLiteral("新規ﾒｰﾙ(&N)"), "Ctrl+N", true);
    row("mnRecieveAll", QStringLiteral("全て受信(&R)"), "F5", true);
    row("mnReceiveCancel", QStringLiteral("中止"), "", false);  // while receiving only
    row("mnEnptyTrush", QStringLiteral("ごみ箱を空にする(&G)"), "", true);
    row("mnClose", QStringLiteral("終了(&Q)"), "", true);
    row("mnViewEditWnd", QStringLiteral("編集ｳｨﾝﾄﾞｳ(&H)"), "Alt+Q", true);
    row("N5", QStringLiteral("ﾒｰﾙ 詳細検索(&Q)"), "Ctrl+F3", true);
    row("mnFuriwake", QStringLiteral("振り分け・ﾎﾟｯﾌﾟｱｯﾌﾟ..(&F)"), "", true);
    row("popDeldir", QStringLiteral("ﾃﾞｨﾚｸﾄﾘ削除(&D)"), "Del", true);
    row("popRendir", QStringLiteral("名前変更(&R)"), "F2", true);
    row("popCopySubject", QStringLiteral("件名をｺﾋﾟｰ"), "Ctrl+C", true);
    row("popSource", QStringLiteral("ｿｰｽ表示(&O)"), "", true);
    row("popSaveEml", QStringLiteral("名前を付けて保存(.eml)"), "", true);
    row("popPaste", QStringLiteral("ﾍﾟｰｽﾄ(&P)"), "Ctrl+V", false);
    row("popWrap", QStringLiteral("折返す(&W)"), "Ctrl+W", true);
}

void FrmZelTest::menuItems() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, enabled);
    QTemporaryDir dir;
    MessageLog log;
    // Each row starts a fresh program in an empty folder: a first start with no store.
    auto program = zel::ui::CreateProgram(Folder(dir));
    auto* action = program->FrmZel->findChild<QAction*>(name);
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), caption);
    // PortableText gives the fixed form such as "Ctrl+N" on every platform, and an action without
    // a shortcut gives an empty string.
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
    QCOMPARE(action->isEnabled(), enabled);
}

// Delete and Ctrl+V are each bound to a tree action and to a list action, and which one fires
// depends on the focused pane. The window is shown and activated because shortcuts are delivered
// only to the active window.
void FrmZelTest::paneShortcutsActOnlyInTheirPane() {
    QTemporaryDir dir;
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // All four actions are enabled first: a disabled action's shortcut does nothing, and popPaste
    // starts disabled.
    for (QAction* a : {w.popDeldir, w.popDelmail, w.popPaste2, w.popPaste}) a->setEnabled(true);
    QSignalSpy treeDelete(w.popDeldir, &QAction::triggered);
    QSignalSpy listDelete(w.popDelmail, &QAction::triggered);
    QSignalSpy treePaste(w.popPaste2, &QAction::triggered);
    QSignalSpy listPaste(w.popPaste, &QAction::triggered);

    w.TreeView1->setFocus();
    QTest::keyClick(w.TreeView1, Qt::Key_Delete);
    QTest::keyClick(w.TreeView1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(treeDelete.count(), 1);
    QCOMPARE(treePaste.count(), 1);
    QCOMPARE(listDelete.count(), 0);
    QCOMPARE(listPaste.count(), 0);

    // Only Delete is sent in the list. treeDelete stays at 1, which shows the tree's binding
    // ignores the list's focus.
    w.DBGrid1->setFocus();
    QTest::keyClick(w.DBGrid1, Qt::Key_Delete);
    QCOMPARE(listDelete.count(), 1);
    QCOMPARE(treeDelete.count(), 1);

    // The toolbar's buttons follow their menu items.
    QVERIFY(w.ToolButton8->isEnabled());
    QVERIFY(w.ToolButton1->isEnabled());
    // Disabling the action disables its button at once, with no turn of the event loop.
    w.mnNewmail->setEnabled(false);
    QVERIFY(!w.ToolButton1->isEnabled());
}

void FrmZelTest::failedSaveAsksWhetherToCloseWithoutSaving_data() {
    // osError is the system's message expected inside the question for each way the write fails.
    QTest::addColumn<bool>("folderGone");  // else zel.ini is a folder
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArray>("osError");
    QTest::newRow("folder gone, keep the window")
        << true << false << QByteArray("No such file or directory");
    QTest::newRow("folder gone, close without saving")
        << true << true << QByteArray("No such file or directory");
    QTest::newRow("zel.ini a folder, keep the window")
        << false << false << QByteArray("Is a directory");
    QTest::newRow("zel.ini a folder, close without saving")
        << false << true << QByteArray("Is a directory");
}

// zel.ini cannot be written (as root a read-only folder does not stop writes, so the folder
// goes away or zel.ini turns into a folder): the question says why; Yes closes without
// saving, No keeps the window, and a later close saves once the file can be written again.
void FrmZelTest::failedSaveAsksWhetherToCloseWithoutSaving() {
    QFETCH(bool, folderGone);
    QFETCH(bool, yes);
    QFETCH(QByteArray, osError);
    QTemporaryDir dir;
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;
    w.show();
    QSignalSpy closed(&w, &TFrmZel::FormClosed);
    const QString ini = dir.filePath(QStringLiteral("zel.ini"));
    // Removing the whole temporary folder, or putting a folder where zel.ini goes, makes the next
    // save fail.
    if (folderGone) {
        QVERIFY(QDir(dir.path()).removeRecursively());
    } else {
        QVERIFY(QDir().mkdir(ini));  // a first start: no zel.ini yet
    }
    // Only messages from the close count. The queued answer is what the next question receives.
    log.shown.clear();
    log.queue.push_back(yes ? MsgResult::Yes : MsgResult::No);

    // close() returns true only when Yes was answered.
    QCOMPARE(w.close(), yes);
    QCOMPARE(log.shown.size(), size_t{1});
    const MessageRequest& question = log.shown[0];
    QCOMPARE(question.buttons, zel::ui::MsgButtons::YesNo);
    QCOMPARE(question.caption, std::string(zel::text::kErrorCaption));
    // rfind at position 0 is a prefix test. The question must start with kSaveFailed, carry the
    // system message and the full zel.ini path, and end with kCloseWithoutSaving.
    QVERIFY2(question.text.rfind(zel::text::kSaveFailed, 0) == 0, question.text.c_str());
    QVERIFY2(question.text.find(osError.toStdString()) != std::string::npos, question.text.c_str());
    QVERIFY2(question.text.find(Folder(dir) + "zel.ini") != std::string::npos,
             question.text.c_str());
    QVERIFY(question.text.ends_with(zel::text::kCloseWithoutSaving));
    QCOMPARE(closed.count(), yes ? 1 : 0);
    QCOMPARE(w.isVisible(), !yes);
    if (yes) {
        // For a missing folder nothing exists at the path; otherwise the path is still a folder.
        // Either way no file was written.
        QVERIFY(!QFileInfo(ini).isFile());  // nothing was saved
        return;
    }
    // Writable again: the next close saves and ends without asking.
    if (folderGone)
        QVERIFY(QDir().mkpath(dir.path()));
    else
        QVERIFY(QDir(ini).removeRecursively());
    // The second close asks nothing (still one message shown), emits FormClosed once and writes
    // the file.
    QVERIFY(w.close());
    QCOMPARE(log.shown.size(), size_t{1});
    QCOMPARE(closed.count(), 1);
    QCOMPARE(ReadIni(dir).Get("Caption"), std::string("zel"));
}

void FrmZelTest::fontStringsRoundTrip() {
    // A tree font with explicit colours and a list font with system colours come back as read.
    QTemporaryDir dir;
    // Both strings must come back byte for byte after a start and a close, including the negative
    // numbers in the list font.
    const std::string tree =
        "128|32768|-13|\x82l\x82r \x83S\x83V\x83"
        "b\x83N|10|15790320";
    const std::string grid =
        "128|-2147483640|-12|\x82l\x82r \x82o\x83S\x83V\x83"
        "b\x83N|9|-2147483643";
    WriteIni(dir, {"TreeFont=" + tree, "DBMailGridFont=" + grid});
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;
    // QFontInfo reports the font actually resolved, which depends on the substitutions installed
    // in main, not on the family asked for.
    QCOMPARE(QFontInfo(w.TreeView1->font()).family(), QStringLiteral("IPAGothic"));
    QCOMPARE(w.TreeView1->palette().color(QPalette::Text), QColor(0, 128, 0));
    QVERIFY(w.close());
    const zel::Settings ini = ReadIni(dir);
    QCOMPARE(ini.Get("TreeFont"), tree);
    QCOMPARE(ini.Get("DBMailGridFont"), grid);
}

void FrmZelTest::errorDisplayKeepsRunning() {
    MessageLog log;
    // A command connected through the one wrapper.
    QAction command(nullptr);
    bool after = false;
    // Guarded wraps the lambda, so the ZelError thrown inside it becomes an error message and
    // trigger() returns normally.
    QObject::connect(&command, &QAction::triggered,
                     zel::ui::Guarded([] { throw zel::ZelError("\x8E\xB8\x94s"); }));  // 失敗
    command.trigger();
    after = true;
    // An event handler that throws: the application's event delivery shows it.
    Thrower thrower;
    QEvent event(QEvent::User);
    // sendEvent delivers synchronously, so the handler's error is already shown when the checks
    // run.
    QCoreApplication::sendEvent(&thrower, &event);

    // after is set only if control came back from trigger().
    QVERIFY(after);
    QCOMPARE(log.shown.size(), size_t{2});
    QCOMPARE(log.shown[0].caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(log.shown[0].text, std::string("\x8E\xB8\x94s"));
    QCOMPARE(log.shown[0].icon, MsgIcon::Error);
    // The second message carries the exception's text unchanged.
    QCOMPARE(log.shown[1].text, std::string("event failed"));
}

void FrmZelTest::sessionOnlyNoticeShownOnce_data() {
    // Only a refused login makes the password matter at start-up, so only that row expects a
    // notice before any password is written.
    QTest::addColumn<QByteArray>("store");  // none, down, open (no password needed), refused
    QTest::addColumn<int>("noticesAtStart");
    QTest::newRow("no store configured") << QByteArray("none") << 0;
    QTest::newRow("store unreachable") << QByteArray("down") << 0;
    QTest::newRow("store needs no password") << QByteArray("open") << 0;
    QTest::newRow("store refuses the login") << QByteArray("refused") << 1;
}

// Run by ctest a second time without a reachable Secret Service. The notice comes only when a
// password matters (a login refused without one, a password filed), once, and in Japanese
// only: the library's own text is not part of it.
void FrmZelTest::sessionOnlyNoticeShownOnce() {
    if (qEnvironmentVariable("ZEL_TEST_NO_SECRET_SERVICE") != QStringLiteral("1"))
        QSKIP("needs a session without a Secret Service");
    QFETCH(QByteArray, store);
    QFETCH(int, noticesAtStart);
    std::unique_ptr<zeltest::TestDatabase> db;
    QTemporaryDir dir;
    // "none" stores no DBHost. "down" points at a socket that does not exist. "open" and "refused"
    // use the test database, the latter with a user name the server does not know.
    if (store == "none") {
        WriteIni(dir, {"Caption=zel"});
    } else if (store == "down") {
        WriteIni(dir, {"Caption=zel", "DBHost=" + Folder(dir) + "no-server.sock", "DBName=zel",
                       "DBUser=" + zeltest::OsUser()});
    } else {
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
        db = std::make_unique<zeltest::TestDatabase>();
        QVERIFY(db->RunInitScript().empty());
        WriteIni(dir, {"Caption=zel", "DBHost=" + zeltest::TestDbSocket(), "DBName=" + db->Name(),
                       "DBUser=" + (store == "open" ? zeltest::OsUser() : "zel_no_such_user")});
    }
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmZel& w = *program->FrmZel;
    // Only the "open" row connects.
    QCOMPARE(w.Connected(), store == "open");
    // The notice names the Secret Service; nothing shown may carry a password.
    const auto notices = [&] {
        std::vector<MessageRequest> out;
        for (const MessageRequest& r : log.shown)
            if (r.text.find("Secret") != std::string::npos) out.push_back(r);
        return out;
    };
    QCOMPARE(int(notices().size()), noticesAtStart);
    // A store that cannot be reached says so, and nothing about passwords.
    if (store == "down") {
        // A store that cannot be reached gives exactly one message, the connection error.
        QCOMPARE(log.shown.size(), size_t{1});
        QVERIFY(log.shown[0].text.starts_with(zel::text::kConnectionError));
    }

    // Two database writes and one POP write still give one notice in total. In the refused row the
    // notice shown at start-up is that one, so told stays at size 1.
    zel::WriteDbPassword(w.Settings, w.Credentials, "secret");
    zel::WritePopPassword(w.Credentials, "main", "secret pop");
    zel::WriteDbPassword(w.Settings, w.Credentials, "secret");
    const std::vector<MessageRequest> told = notices();
    QCOMPARE(told.size(), size_t{1});
    QCOMPARE(told[0].text, std::string(zel::text::kSessionOnlyNotice));
    QCOMPARE(told[0].icon, MsgIcon::Warning);
    // Both passwords contain "secret" in lowercase, so no shown text may contain it. The notice
    // passes because it spells the word with a capital S.
    for (const MessageRequest& r : log.shown)
        QVERIFY2(r.text.find("secret") == std::string::npos, r.text.c_str());
    // Without the Secret Service the password can still be read back within this session.
    QCOMPARE(zel::ReadDbPassword(w.Settings, w.Credentials), std::string("secret"));
}

void FrmZelTest::inputDialogGivesItsText() {
    QTemporaryDir dir;
    MessageLog log;
    auto program = zel::ui::CreateProgram(Folder(dir));
    TFrmInput& input = *program->FrmInput;
    // The dialog's fixed layout: 165 by 21 overall, with a 137-pixel edit.
    QCOMPARE(input.size(), QSize(165, 21));
    QCOMPARE(input.Edit1->width(), 137);
    QCOMPARE(input.Button1->text(), QStringLiteral("&OK"));
    input.SetCaption("\x96\xBC\x91O");  // 名前
    input.SetText("abc");
    // A zero-delay single shot runs only once ShowModal's event loop is running, so it types into
    // the modal dialog and presses Return to accept it.
    QTimer::singleShot(0, &input, [&] {
        input.Edit1->setText(QStringLiteral("日本"));
        QTest::keyClick(input.Edit1, Qt::Key_Return);
    });
    QCOMPARE(input.ShowModal(), int(QDialog::Accepted));
    // Text() gives the entered text converted to the program's byte strings, the same form
    // SetCaption takes.
    QCOMPARE(input.Text(), std::string("\x93\xFA\x96{"));
    QCOMPARE(input.windowTitle(), QStringLiteral("名前"));
    // Closing the dialog instead of accepting it makes ShowModal return Rejected.
    QTimer::singleShot(0, &input, [&] { input.close(); });
    QCOMPARE(input.ShowModal(), int(QDialog::Rejected));
}

int main(int argc, char** argv) {
    // The application object must exist before any widget. The font substitutions are installed
    // before the tests so the stored Japanese faces resolve to installed fonts.
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    FrmZelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmzel_test.moc"
