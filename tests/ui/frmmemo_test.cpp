// The condition editor window and the main window's commands that open it: the sorting
// rules and signatures written back on OK, Cancel and the frame, the column menu, the SQL
// test, the detailed search, a folder's filter, and the window's saved geometry and font.
// Every message box is answered through the seam. The cases that need a store use the
// private MariaDB and skip without ZEL_TEST_DB_SOCKET.

#include "ui/settings/frmmemo.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/need_store.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/store/sqltext.h"
#include "core/texts.h"
#include "ui/main/foldertree.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

namespace {

using Lines = std::vector<std::string>;
using zeltest::Sjis;

// A program over zel.ini holding iniLines; with a store (inittbl.sql and three messages in
// folder 1: "first", "second", "third") when withStore is set.
class Session : public zeltest::ProgramSession {
  public:
    // Chooses a store-backed or store-less program, then seeds three rows with ids 1 to 3, all
    // with d_id=1 and s_id=1 and an empty body. The subject is picked by id-1, so id 1 gets
    // "first".
    explicit Session(const Lines& iniLines, bool withStore = false)
        : ProgramSession(withStore ? kStore : kNothing) {
        Start(iniLines);
        if (withStore) {
            const char* subjects[] = {"first", "second", "third"};
            for (int id = 1; id <= 3; ++id)
                Dm().ExecSql("insert into mail (m_id,d_id,s_id,subject,body) values (" +
                             std::to_string(id) + ",1,1,'" + subjects[id - 1] + "','')");
        }
        // Drops the boxes shown while starting up, so each test counts only the boxes its own
        // steps raise.
        log.shown.clear();
    }

    // A reference into the program, valid for as long as the Session lives.
    TFrmMemo& Memo() { return *Program().FrmMemo; }
    // Shows and activates the editor, so that its shortcuts and focus act as for a user.
    void Activate() {
        Memo().show();
        QApplication::setActiveWindow(&Memo());
        // A failing QVERIFY returns from Activate only; the test is still marked failed, but the
        // caller carries on.
        QVERIFY(QTest::qWaitForWindowActive(&Memo()));
    }
    void SetText(const std::string& text) { Memo().Memo1->setPlainText(zel::Q(text)); }
    // Reads the main list's mail ids in row order. The callers sort them, because the tests check
    // only which mail is listed, not the order.
    std::vector<long long> ListedIds() {
        std::vector<long long> ids;
        for (int r = 0; r < Main().ClientDataSet1->RowCount(); ++r)
            ids.push_back(Main().ClientDataSet1->MailId(r));
        return ids;
    }
};

// The settings lines apart from the list columns, which loading adds when zel.ini has none.
Lines Kept(const zel::Settings& settings) {
    Lines kept;
    // rfind(prefix, 0) == 0 is a prefix test: "ColMail0=..." is dropped and "Caption=zel" is kept.
    // Order is preserved, so comparisons also check where lines sit.
    for (const std::string& line : settings.Lines())
        if (line.rfind("ColMail", 0) != 0) kept.push_back(line);
    return kept;
}

// Gives each action as "text|shortcut" in portable text and each separator as "-". An action
// without a shortcut yields "text|", as checked at 138.
QStringList MenuItems(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char('|') +
                                         a->shortcut().toString(QKeySequence::PortableText));
    return items;
}

}  // namespace

class FrmMemoTest : public QObject {
    Q_OBJECT
  private slots:
    void windowIsCreatedWithItsLayout();
    void sortingRulesAreEditedAndWrittenBack();
    void signaturesAreWrittenBackWithoutTouchingRules();
    void cancelHeaderViewAndFrameChangeNothing();
    void columnMenuInsertsAtTheCaret_data();
    void columnMenuInsertsAtTheCaret();
    void likeLeavesTheCaretBetweenThePercentSigns();
    void geometryAndFontAreReadAndSaved();
    void sqlTestAnswersAndStaysOpen();
    void detailedSearchListsMatchingMail();
    void folderFilterIsEditedStoredAndListed();
};

// With only a caption in zel.ini, the window must come up hidden with its built-in geometry, font
// and menus.
void FrmMemoTest::windowIsCreatedWithItsLayout() {
    Session s({"Caption=zel"});
    TFrmMemo& m = s.Memo();
    // The global ::FrmMemo must point at the same object the program owns.
    QCOMPARE(::FrmMemo, &m);
    QVERIFY(m.windowFlags().testFlag(Qt::Tool));
    QVERIFY(m.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!m.isVisible());
    // These built-in values are also what geometryAndFontAreReadAndSaved expects when MemoWidth is
    // absent.
    QCOMPARE(m.pos(), QPoint(231, 204));
    QCOMPARE(m.size(), QSize(373, 260));
    QCOMPARE(m.Memo1->font().family(), QStringLiteral("Terminal"));
    QCOMPARE(m.Memo1->font().pixelSize(), 13);
    QCOMPARE(m.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(m.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(m.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    const QList<QAction*> menus = m.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("ｶﾗﾑ挿入"));
    QCOMPARE(MenuItems(menus[0]->menu()),
             (QStringList{QStringLiteral("ﾒｰﾙID|Alt+M"), QStringLiteral("ﾃﾞｨﾚｸﾄﾘID|Alt+Shift+D"),
                          QStringLiteral("差出人|Alt+F"), QStringLiteral("宛先|Alt+R"),
                          QStringLiteral("Cc|Alt+Shift+C"), QStringLiteral("Bcc|Alt+Shift+B"),
                          QStringLiteral("送信日|Alt+D"), QStringLiteral("件名|Alt+S"),
                          QStringLiteral("本文|Alt+B"), QStringLiteral("ｻｲｽﾞ|Alt+Shift+S"),
                          QStringLiteral("受信日|Alt+Shift+R"), QStringLiteral("-"),
                          QStringLiteral("like '%%'|Alt+L")}));
    QCOMPARE(menus[1]->text(), QStringLiteral("表示"));
    QCOMPARE(MenuItems(menus[1]->menu()), QStringList{QStringLiteral("文字と色|")});
    QVERIFY(m.popColor->isEnabled());

    // The buttons sit at the bottom right, Cancel 3 pixels from the edge, OK 3 pixels left
    // of it, whatever the width.
    QCOMPARE(m.Button1->text(), QStringLiteral("&OK"));
    QCOMPARE(m.Button2->text(), QStringLiteral("&Cancel"));
    QCOMPARE(m.Panel1->height(), 27);
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // At width 500, Button2 must sit at x=437 (500-63) and Button1 at x=374 (500-126). Each button
    // is 60 by 23 at y=2 inside the panel.
    for (int width : {373, 500, 300}) {
        m.resize(width, 260);
        // QTRY_COMPARE waits because the layout is updated only after the resize event is
        // processed.
        QTRY_COMPARE(m.Button2->geometry(), QRect(width - 63, 2, 60, 23));
        QCOMPARE(m.Button1->geometry(), QRect(width - 126, 2, 60, 23));
        // mapTo gives the panel's top in window coordinates. That top plus its 27-pixel height
        // equals the window height only when the panel is flush with the bottom.
        QTRY_COMPARE(m.Panel1->mapTo(&m, QPoint(0, 0)).y() + 27, m.height());
    }
}

void FrmMemoTest::sortingRulesAreEditedAndWrittenBack() {
    // Two Div rules with other lines between and after them, so the test can see where rewritten
    // rules end up.
    Session s({"Caption=zel", "Div0=subject like '%a%' >> 5", "Sign0=Div of mail",
               "Div1=from like '%b%' >> pop", "Interval=15"});
    TFrmZel& w = s.Main();
    QVERIFY(w.mnFuriwake->isEnabled());
    w.mnFuriwake->trigger();
    TFrmMemo& m = s.Memo();
    QVERIFY(m.isVisible());
    QCOMPARE(w.MemoMode, zel::MemoMode::SortingRules);
    QCOMPARE(zel::S(m.windowTitle()), std::string(zel::text::kMemoSortingCaption));
    // The editor shows the Div values in index order, joined by "\n", without their keys.
    QCOMPARE(m.Text(), std::string("subject like '%a%' >> 5\nfrom like '%b%' >> pop"));
    // The rules' form above them: a folder id or pop after ">>".
    QVERIFY(m.SyntaxHint->isVisible());
    QVERIFY(m.SyntaxHint->text().contains(QStringLiteral(">> ﾌｫﾙﾀﾞID")));
    QVERIFY(m.SyntaxHint->text().contains(QStringLiteral(">> pop")));

    // The middle line is empty, to check that an empty rule keeps its slot.
    s.SetText("m >> 6\n\nq >> pop");
    QTest::mouseClick(m.Button1, Qt::LeftButton);
    QVERIFY(!m.isVisible());
    // The old Div lines are removed and the new ones are appended after the rest, renumbered from
    // 0 in text order. The empty line becomes "Div1=", while Sign0 and Interval stay where they
    // were.
    QCOMPARE(Kept(w.Settings), (Lines{"Caption=zel", "Sign0=Div of mail", "Interval=15",
                                      "Div0=m >> 6", "Div1=", "Div2=q >> pop"}));
    // The next opening shows the rules as written, the empty line included; they are in the
    // file already.
    w.mnFuriwake->trigger();
    QCOMPARE(m.Text(), std::string("m >> 6\n\nq >> pop"));
    // Reading zel.ini from disk shows that OK also wrote the file, not only the in-memory
    // Settings.
    const zel::Settings saved = zel::Settings::ReadFile(s.Folder() + "zel.ini");
    QCOMPARE(saved.Get("Div2"), std::string("q >> pop"));
    QCOMPARE(saved.Get("Sign0"), std::string("Div of mail"));
}

void FrmMemoTest::signaturesAreWrittenBackWithoutTouchingRules() {
    // Div0 comes first here, so the test can check that rules stay in place while the signature
    // lines move to the end.
    Session s({"Div0=subject like '%Sign%' >> 3", "Sign0=old", "Caption=zel"});
    TFrmZel& w = s.Main();
    w.EditSignatures();
    TFrmMemo& m = s.Memo();
    QVERIFY(m.isVisible());
    QCOMPARE(w.MemoMode, zel::MemoMode::Signatures);
    QCOMPARE(zel::S(m.windowTitle()), std::string(zel::text::kMemoSignatureCaption));
    QCOMPARE(m.Text(), std::string("old"));
    QVERIFY(!m.SyntaxHint->isVisible());  // the rules' form is no signature's
    s.SetText("-- \n\nTaro");
    m.Button1->click();
    QVERIFY(!m.isVisible());
    QCOMPARE(Kept(w.Settings), (Lines{"Div0=subject like '%Sign%' >> 3", "Caption=zel", "Sign0=-- ",
                                      "Sign1=", "Sign2=Taro"}));
}

void FrmMemoTest::cancelHeaderViewAndFrameChangeNothing() {
    // Without ColMail lines, Kept must equal these lines exactly after each step below.
    const Lines ini{"Div0=a >> 5", "Sign0=b"};
    Session s(ini);
    TFrmZel& w = s.Main();
    TFrmMemo& m = s.Memo();
    w.mnFuriwake->trigger();
    s.SetText("changed >> 6");
    // Cancel hides the window and leaves Settings untouched, even though the text was changed.
    m.Button2->click();
    QVERIFY(!m.isVisible());
    QCOMPARE(Kept(w.Settings), ini);

    // Closed by its frame it is only hidden, and opens again as before.
    w.EditSignatures();
    s.SetText("changed");
    // close() returns true when the close is accepted. The object stays alive and ::FrmMemo keeps
    // pointing at it.
    QVERIFY(m.close());
    QVERIFY(!m.isVisible());
    QCOMPARE(::FrmMemo, &m);
    QCOMPARE(Kept(w.Settings), ini);
    w.EditSignatures();
    QVERIFY(m.isVisible());
    // The reopened editor shows "b", not "changed", because each opening reloads the text from
    // Settings.
    QCOMPARE(m.Text(), std::string("b"));

    // OK in the header view closes the window and does nothing else.
    w.MemoMode = zel::MemoMode::HeaderView;
    // No menu command runs here, so MemoMode is set directly first, and Open is given only a
    // caption and text.
    m.Open(zel::text::kMemoHeaderCaption, "Subject: a");
    m.Button1->click();
    QVERIFY(!m.isVisible());
    QCOMPARE(Kept(w.Settings), ini);
    // The header view raises no message box either.
    QVERIFY(s.log.shown.empty());
}

void FrmMemoTest::columnMenuInsertsAtTheCaret_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("field");
    const auto row = [](const char* item, QKeyCombination keys, const char* field) {
        // The row's name and its item column are the same string.
        QTest::newRow(item) << QString::fromLatin1(item) << QKeySequence(keys)
                            << QString::fromLatin1(field);
    };
    // Pairs that share a letter differ only by Shift: Alt+D gives date while Shift+Alt+D gives
    // d_id, and likewise S, R and B.
    row("ID1", Qt::ALT | Qt::Key_M, "m_id");
    row("ID2", Qt::SHIFT | Qt::ALT | Qt::Key_D, "d_id");
    row("N2", Qt::ALT | Qt::Key_F, "mailfrom");
    row("N3", Qt::ALT | Qt::Key_R, "recipients");
    row("Cc1", Qt::SHIFT | Qt::ALT | Qt::Key_C, "cc");
    row("Bcc1", Qt::SHIFT | Qt::ALT | Qt::Key_B, "bcc");
    row("N4", Qt::ALT | Qt::Key_D, "date");
    row("N9", Qt::ALT | Qt::Key_S, "subject");
    row("N6", Qt::ALT | Qt::Key_B, "body");
    row("N7", Qt::SHIFT | Qt::ALT | Qt::Key_S, "size");
    row("N8", Qt::SHIFT | Qt::ALT | Qt::Key_R, "regdate");
}

// Each item, by its shortcut, replaces the selection with the field name and a space and
// leaves the caret after it, in the text area.
void FrmMemoTest::columnMenuInsertsAtTheCaret() {
    QFETCH(QString, item);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, field);
    Session s({"Caption=zel"});
    TFrmMemo& m = s.Memo();
    s.Activate();
    m.Button1->setFocus();  // the item takes the focus to the text area
    // Positions 8 to 11 cover "OLD", so the insertion must replace that selection.
    s.SetText("x=1 and OLD");
    QTextCursor caret = m.Memo1->textCursor();
    caret.setPosition(8);
    caret.setPosition(11, QTextCursor::KeepAnchor);  // "OLD"
    m.Memo1->setTextCursor(caret);
    // The keys go to Button1, not the text area, so the shortcut must work window-wide and move
    // the focus into Memo1.
    QTest::keySequence(m.Button1, keys);
    QCOMPARE(m.Memo1->toPlainText(), QStringLiteral("x=1 and ") + field + QLatin1Char(' '));
    // For "m_id", the caret lands at 13: 8 characters before the selection, plus 4 for the field,
    // plus 1 for the trailing space.
    QCOMPARE(m.Memo1->textCursor().position(), 9 + field.size());
    QVERIFY(m.Memo1->hasFocus());
    // Each data row's object name must exist as an action in the window.
    QVERIFY(m.findChild<QAction*>(item) != nullptr);
}

void FrmMemoTest::likeLeavesTheCaretBetweenThePercentSigns() {
    Session s({"Caption=zel"});
    TFrmMemo& m = s.Memo();
    s.Activate();
    s.SetText("subject ");
    m.Memo1->moveCursor(QTextCursor::End);
    // With the caret after "subject " (8 characters), Alt+L inserts "like '%%' ".
    QTest::keySequence(m.Memo1, QKeySequence(Qt::ALT | Qt::Key_L));
    QCOMPARE(m.Memo1->toPlainText(), QStringLiteral("subject like '%%' "));
    // 15 is 8 plus the 7 characters of "like '%", which puts the caret between the two percent
    // signs.
    QCOMPARE(m.Memo1->textCursor().position(), 15);
    QVERIFY(!m.Memo1->textCursor().hasSelection());
    // Typing there makes the pattern.
    QTest::keyClicks(m.Memo1, QStringLiteral("abc"));
    QCOMPARE(m.Memo1->toPlainText(), QStringLiteral("subject like '%abc%' "));
}

void FrmMemoTest::geometryAndFontAreReadAndSaved() {
    // The whole font record is compared as one string. The family goes through Sjis and must read
    // back as "ＭＳ ゴシック" at 300 and unchanged at 309.
    const std::string font = "128|-2147483640|-16|" + Sjis(u"ＭＳ ゴシック") + "|12|-2147483643";
    {
        Session s({"MemoWidth=300", "MemoHeight=200", "MemoLeft=40", "MemoTop=50",
                   "FrmMemoFont=" + font});
        TFrmMemo& m = s.Memo();
        QCOMPARE(m.size(), QSize(300, 200));
        QCOMPARE(m.pos(), QPoint(40, 50));
        QCOMPARE(m.Memo1->font().family(), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(m.Memo1->font().pointSize(), 12);
        // Moving and resizing after loading checks that saving takes the live geometry, not the
        // values read in.
        m.resize(310, 210);
        m.move(41, 51);
        s.Main().SaveSettings();
        const zel::Settings saved = zel::Settings::ReadFile(s.Folder() + "zel.ini");
        // The four keys are joined into one string, so a single compare shows them all.
        QCOMPARE(saved.Get("MemoWidth") + "," + saved.Get("MemoHeight") + "," +
                     saved.Get("MemoLeft") + "," + saved.Get("MemoTop"),
                 std::string("310,210,41,51"));
        QCOMPARE(saved.Get("FrmMemoFont"), font);
    }
    {
        // Without MemoWidth the rest is not read: the window keeps its own geometry and
        // font, and saving writes them.
        Session s({"MemoHeight=200", "MemoLeft=40", "MemoTop=50", "FrmMemoFont=" + font});
        TFrmMemo& m = s.Memo();
        QCOMPARE(m.size(), QSize(373, 260));
        QCOMPARE(m.pos(), QPoint(231, 204));
        s.Main().SaveSettings();
        const zel::Settings saved = zel::Settings::ReadFile(s.Folder() + "zel.ini");
        QCOMPARE(saved.Get("MemoWidth") + "," + saved.Get("MemoHeight") + "," +
                     saved.Get("MemoLeft") + "," + saved.Get("MemoTop"),
                 std::string("373,260,231,204"));
        // The record written for the built-in Terminal font, used when zel.ini's font was never
        // read.
        QCOMPARE(saved.Get("FrmMemoFont"),
                 std::string("128|-2147483640|-13|Terminal|10|-2147483643"));
    }
}

void FrmMemoTest::sqlTestAnswersAndStaysOpen() {
    // Returns from the case as skipped when no test database is configured.
    ZEL_NEED_STORE();
    Session s({}, true);
    TFrmZel& w = s.Main();
    TFrmMemo& m = s.Memo();
    // MemoMode is set directly, since no menu command opens the SQL test here.
    w.MemoMode = zel::MemoMode::SqlTest;
    m.Open(zel::text::kMemoSqlTestCaption, "");
    // Each expression is paired with the one message text its OK must show.
    const struct {
        std::string expression, answer;
    } tries[] = {
        {"count(*) from mail", "3"},
        {"name", Sjis(u"既読")},                       // the first state: " from state" is added
        {"mailfrom", zel::text::kSqlTestSyntaxError},  // holds "from": nothing is added
        {"subject from mail where m_id=9", zel::text::kSqlTestNothingSelected},
    };
    for (const auto& t : tries) {
        // The log is cleared before each try, so exactly one box per OK can be asserted.
        s.log.shown.clear();
        s.SetText(t.expression);
        m.Button1->click();
        QVERIFY(m.isVisible());  // ready for the next try
        QCOMPARE(s.log.shown.size(), size_t{1});
        QCOMPARE(s.log.shown[0].text, t.answer);
        QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kSqlTestCaption));
        // The answer box carries no icon, whether the answer is a result or an error.
        QCOMPARE(s.log.shown[0].icon, zel::ui::MsgIcon::None);
    }
}

void FrmMemoTest::detailedSearchListsMatchingMail() {
    ZEL_NEED_STORE();
    Session s({}, true);
    TFrmZel& w = s.Main();
    TFrmMemo& m = s.Memo();
    // This moves mail 3 out of folder 1.
    s.Dm().ExecSql("update mail set d_id=4 where m_id=3");  // search covers every folder
    // The selection is remembered, to check afterwards that the search does not change it.
    QTreeWidgetItem* selected = w.TreeView1->currentItem();
    QVERIFY(selected != nullptr);
    // The stored condition is what the editor must show when opened (checked at 369).
    w.SearchCondition = "subject='first'";
    QVERIFY(w.N5->isEnabled());
    w.N5->trigger();
    QVERIFY(m.isVisible());
    QCOMPARE(w.MemoMode, zel::MemoMode::DetailedSearch);
    QCOMPARE(zel::S(m.windowTitle()), std::string(zel::text::kMemoSearchCaption));
    QCOMPARE(m.Text(), std::string("subject='first'"));

    // "s%" matches "second" (id 2) and the equality matches "third" (id 3, now in folder 4).
    // "first" matches neither, so the list must be exactly 2 and 3.
    s.SetText("subject like 's%' or subject='third'");
    m.Button1->click();
    QVERIFY(!m.isVisible());
    QCOMPARE(w.SearchCondition, std::string("subject like 's%' or subject='third'"));
    std::vector<long long> ids = s.ListedIds();
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (std::vector<long long>{2, 3}));
    QCOMPARE(w.TreeView1->currentItem(), selected);  // the tree keeps its selection
    QVERIFY(s.log.shown.empty());
}

void FrmMemoTest::folderFilterIsEditedStoredAndListed() {
    ZEL_NEED_STORE();
    Session s({}, true);
    TFrmZel& w = s.Main();
    TFrmMemo& m = s.Memo();
    // Searches only the top-level items for the one whose folder id is 1.
    QTreeWidgetItem* inbox = nullptr;
    for (int i = 0; i < w.TreeView1->topLevelItemCount(); ++i)
        if (zel::ui::FolderIdOf(w.TreeView1->topLevelItem(i)) == 1)
            inbox = w.TreeView1->topLevelItem(i);
    QVERIFY(inbox != nullptr);
    w.TreeView1->setCurrentItem(inbox);
    QCOMPARE(w.SelectedFolderId(), 1LL);
    QVERIFY(w.mnSetFilter->isEnabled());
    w.mnSetFilter->trigger();
    QVERIFY(m.isVisible());
    QCOMPARE(w.MemoMode, zel::MemoMode::FolderFilter);
    // FilterFolderId records which folder the OK step writes its filter to.
    QCOMPARE(w.FilterFolderId, 1LL);
    QCOMPARE(zel::S(m.windowTitle()), zel::text::FolderFilterCaption(zel::S(inbox->text(0))));
    // The editor opens on the folder's filter text, here "d_id=1".
    QCOMPARE(m.Text(), std::string("d_id=1"));

    s.SetText("d_id=1 and subject<>'second'");
    m.Button1->click();
    QVERIFY(!m.isVisible());
    // OK stores the text in dir.filter for d_id=1 and relists the folder. Only 'second' (id 2) is
    // excluded, leaving 1 and 3.
    QCOMPARE(zeltest::Scalar(s.Dm(), "select filter from dir where d_id=1"),
             std::string("d_id=1 and subject<>'second'"));
    std::vector<long long> ids = s.ListedIds();
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (std::vector<long long>{1, 3}));
}

int main(int argc, char** argv) {
    // The application object must exist before any window is created by the tests.
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    FrmMemoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmmemo_test.moc"
