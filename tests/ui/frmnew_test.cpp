// The new-mail window and the pop-up against a store of three messages:
//   1 "会議のお知らせ" and 2 "second", both unread in folder 1, with bodies; 3 "third".
// Every message box is answered through the seam.

#include "ui/notices/frmnew.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/store/sqltext.h"
#include "ui/main/startup.h"
#include "ui/notices/frmpopup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

namespace {

using zeltest::Sjis;

// A store-backed program with three mails in folder 1, with s_id=1 and bodies "body 1" to "body
// 3". SqlChar turns each subject into an SQL literal, which matters for the non-ASCII first one.
class Session : public zeltest::ProgramSession {
  public:
    explicit Session(const std::vector<std::string>& extraIni = {}) : ProgramSession(kStore) {
        Start(extraIni);
        const std::string subjects[] = {Sjis(u"会議のお知らせ"), "second", "third"};
        for (int id = 1; id <= 3; ++id)
            Dm().ExecSql("insert into mail (m_id,d_id,s_id,subject,body) values (" +
                         std::to_string(id) + ",1,1," + zel::SqlChar(subjects[id - 1]) + ",'body " +
                         std::to_string(id) + "')");
        // Startup boxes are dropped, so the tests see only the boxes their own steps raise.
        log.shown.clear();
    }

    TFrmNew& New() { return *Program().FrmNew; }
    TFrmPopup& Popup() { return *Program().FrmPopup; }
    // The row texts of a list in order; a separator row gives an empty string.
    static QStringList Texts(QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
        return texts;
    }
    // Clicks the centre of the row's rectangle on the viewport, as a user would, so the click
    // handlers run.
    static void Click(QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
};

}  // namespace

class FrmNewTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before every case. All cases need the store, because Session always asks for kStore.
    void init() {
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    }
    void windowsAreCreatedWithTheirLayout();
    void newMailListGroupsRetrievalsAndShowsAMessageOnClick();
    void deleteMovesSelectedMessagesToTheTrash();
    void clearWaitsForTheRetrievalToEnd();
    void geometryIsReadAndSaved();
    void besidePositionRule_data();
    void besidePositionRule();
    void firstShownBesideTheMainWindowWithTheNewestInView();
    void popupAnnouncesAndKeepsEntriesWhileOpen();
};

void FrmNewTest::windowsAreCreatedWithTheirLayout() {
    Session s;
    TFrmNew& n = s.New();
    QCOMPARE(::FrmNew, &n);
    QCOMPARE(n.windowTitle(), QStringLiteral("新着ﾒｰﾙ"));
    QVERIFY(n.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(n.size(), QSize(172, 232));
    QVERIFY(!n.isVisible());
    // Multiple selection is what lets the delete test act on several rows at once.
    QCOMPARE(n.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    const QList<QAction*> menus = n.menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->text(), QStringLiteral("ﾒﾆｭｰ(&M)"));
    QStringList items;
    // Renders each item as "text|shortcut", with "-" for a separator.
    for (QAction* a : menus[0]->menu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char('|') +
                                         a->shortcut().toString(QKeySequence::PortableText));
    QCOMPARE(items,
             (QStringList{QStringLiteral("ﾘｽﾄｸﾘｱ(&C)|Alt+C"), QStringLiteral("選択ﾒｰﾙを削除|Del"),
                          QStringLiteral("-"), QStringLiteral("閉じる|Esc")}));
    // "新着ｳｨﾝﾄﾞｳ(&N)" shows it; "閉じる" hides it.
    QVERIFY(s.Main().mnNewWindow->isEnabled());
    s.Main().mnNewWindow->trigger();
    QVERIFY(n.isVisible());
    n.N3->trigger();
    QVERIFY(!n.isVisible());

    TFrmPopup& p = s.Popup();
    QCOMPARE(::FrmPopup, &p);
    QCOMPARE(p.windowTitle(), QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ"));
    QVERIFY(p.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!p.isModal());
    QCOMPARE(p.size(), QSize(547, 87));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    // The list fills the whole pop-up.
    QCOMPARE(p.ListBox1->geometry(), p.rect());
    QVERIFY(p.ListBox1->font().bold());
    QCOMPARE(p.ListBox1->font().pixelSize(), 15);
    QCOMPARE(p.ListBox1->palette().color(QPalette::Text), QColor(Qt::blue));
}

void FrmNewTest::newMailListGroupsRetrievalsAndShowsAMessageOnClick() {
    Session s;
    TFrmNew& n = s.New();
    n.show();
    QVERIFY(QTest::qWaitForWindowExposed(&n));
    n.AddNewMail(1, Sjis(u"会議のお知らせ"));
    // Id -1 with empty text adds a separator row, recorded as "-1" in NewMailIds.
    n.AddNewMail(-1, "");
    n.AddNewMail(2, "second");
    n.SetStatusText("acct:Ok");
    QCOMPARE(Session::Texts(n.ListBox1),
             (QStringList{QStringLiteral("会議のお知らせ"), QString(), QStringLiteral("second")}));
    // The ids are kept as strings, in the same order as the rows.
    QCOMPARE(n.NewMailIds, (std::vector<std::string>{"1", "-1", "2"}));
    QCOMPARE(n.StatusText(), std::string("acct:Ok"));

    // A separator shows nothing.
    s.Main().SetStatusText("before");
    // Row 1 is the separator; the main window's status and body view must stay as they were.
    Session::Click(n.ListBox1, 1);
    QCOMPARE(s.Main().StatusText(), std::string("before"));
    QCOMPARE(s.Main().DBMemo1->toPlainText(), QString());

    Session::Click(n.ListBox1, 0);
    QCOMPARE(s.Main().DBMemo1->toPlainText(), QStringLiteral("body 1"));
    QCOMPARE(s.Main().StatusText(), Sjis(u"会議のお知らせ"));
    // Showing mail 1 changes its s_id from 1 to 0, while mail 2, not shown, keeps 1.
    QCOMPARE(s.Scalar("select s_id from mail where m_id=1"), std::string("0"));
    QCOMPARE(s.Scalar("select s_id from mail where m_id=2"), std::string("1"));
    // A double click waits for the editor: it changes nothing more.
    QTest::mouseDClick(n.ListBox1->viewport(), Qt::LeftButton, {},
                       n.ListBox1->visualItemRect(n.ListBox1->item(2)).center());
    // The double click leaves all three rows in place.
    QCOMPARE(n.ListBox1->count(), 3);
    QVERIFY(s.log.shown.empty());
}

void FrmNewTest::deleteMovesSelectedMessagesToTheTrash() {
    Session s;
    TFrmNew& n = s.New();
    n.AddNewMail(1, "a");
    n.AddNewMail(-1, "");
    n.AddNewMail(2, "b");
    n.AddNewMail(3, "c");
    n.mnDelmail->trigger();  // nothing selected: nothing happens
    QCOMPARE(n.ListBox1->count(), 4);
    // This selects mail 1, the separator and mail 3, leaving only "b" (mail 2) unselected.
    for (int row : {0, 1, 3}) n.ListBox1->item(row)->setSelected(true);
    n.mnDelmail->trigger();
    QCOMPARE(Session::Texts(n.ListBox1), QStringList{QStringLiteral("b")});
    QCOMPARE(n.NewMailIds, std::vector<std::string>{"2"});
    // Mails 1 and 3 must now have d_id 4, while mail 2 stays in folder 1.
    QCOMPARE(s.Scalar("select group_concat(m_id,':',d_id order by m_id) from mail"),
             std::string("1:4,2:1,3:4"));
    // Without a connection the store is left alone, and the entry still goes.
    s.Dm().Disconnect();
    n.ListBox1->item(0)->setSelected(true);
    n.mnDelmail->trigger();
    QCOMPARE(n.ListBox1->count(), 0);
    QVERIFY(n.NewMailIds.empty());
}

void FrmNewTest::clearWaitsForTheRetrievalToEnd() {
    Session s;
    TFrmNew& n = s.New();
    bool receiving = true;
    // ReceiveRunning is replaced by a lambda reading the local flag, so the test decides when a
    // retrieval counts as running.
    n.ReceiveRunning = [&] { return receiving; };
    n.AddNewMail(1, "a");
    n.show();
    QVERIFY(QTest::qWaitForWindowExposed(&n));
    n.activateWindow();
    // While the flag is true, Alt+C leaves the one entry in the list.
    QTest::keyClick(&n, Qt::Key_C, Qt::AltModifier);  // a key queued during a retrieval
    QCOMPARE(n.ListBox1->count(), 1);
    receiving = false;
    n.N1->trigger();
    QCOMPARE(n.ListBox1->count(), 0);
    QVERIFY(n.NewMailIds.empty());
}

void FrmNewTest::besidePositionRule_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QPoint>("at");
    // A screen of 1000 x 700; the window is 172 x 232, 4 pixels from the owner.
    QTest::newRow("room on the right") << QRect(10, 20, 500, 400) << QPoint(514, 20);
    // On the right, 300+600+4 gives 904, and 904+172 passes 1000. So the window goes left:
    // 300-4-172 = 124.
    QTest::newRow("else on the left") << QRect(300, 20, 600, 400) << QPoint(124, 20);
    // Neither side fits: 954+172 passes 1000 and 50-176 is negative. So x is pinned to 1000-172 =
    // 828.
    QTest::newRow("else at the right edge") << QRect(50, 0, 900, 600) << QPoint(828, 0);
    // At the owner's top, 600+232 would pass 700, so y is pulled up to 700-232 = 468. x is
    // 10+300+4 = 314.
    QTest::newRow("kept above the bottom") << QRect(10, 600, 300, 90) << QPoint(314, 468);
    QTest::newRow("kept below the top") << QRect(10, -30, 300, 90) << QPoint(314, 0);
}

void FrmNewTest::besidePositionRule() {
    QFETCH(QRect, owner);
    QFETCH(QPoint, at);
    // BesidePosition is static and takes the screen rectangle as an argument, so the rule is
    // checked without any window.
    QCOMPARE(TFrmNew::BesidePosition(owner, QSize(172, 232), QRect(0, 0, 1000, 700)), at);
}

void FrmNewTest::firstShownBesideTheMainWindowWithTheNewestInView() {
    Session s;
    TFrmZel& w = s.Main();
    // Puts the main window at a known place, so that "beside it" can be checked.
    w.setGeometry(10, 10, 300, 250);
    TFrmNew& n = s.New();
    n.show();
    QVERIFY(QTest::qWaitForWindowExposed(&n));
    QVERIFY2(n.frameGeometry().left() > w.frameGeometry().right(), "over the main window");
    QCOMPARE(n.frameGeometry().top(), w.frameGeometry().top());
    // Shown again after the user moved it: it stays where it was put.
    n.hide();
    n.move(5, 5);
    n.show();
    QCOMPARE(n.pos(), QPoint(5, 5));

    // The newest entry is scrolled into view.
    for (int i = 0; i < 60; ++i) n.AddNewMail(1, "entry " + std::to_string(i));
    QListWidget* list = n.ListBox1;
    QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(59))));

    // A long status goes on further lines instead of being cut.
    n.SetStatusText(Sjis(u"first-account:Ok/second-account:接続ｴﾗｰ/third-account:Ok"));
    // QTRY_VERIFY waits for the label's relayout. The panel must be at least as tall as its
    // wrapped text needs at its width.
    QTRY_VERIFY(n.StatusPanel->height() >= n.StatusPanel->heightForWidth(n.StatusPanel->width()));
    QVERIFY(n.StatusPanel->height() > 2 * n.StatusPanel->fontMetrics().height());
    // The tooltip repeats the full status text.
    QCOMPARE(n.StatusPanel->toolTip(), n.StatusPanel->text());
}

void FrmNewTest::geometryIsReadAndSaved() {
    // All four keys are given, so the window takes its geometry from zel.ini.
    Session s({"NewWidth=300", "NewHeight=200", "NewLeft=40", "NewTop=50"});
    TFrmNew& n = s.New();
    QCOMPARE(n.size(), QSize(300, 200));
    QCOMPARE(n.pos(), QPoint(40, 50));
    n.resize(310, 210);
    n.move(41, 51);
    s.Main().SaveSettings();
    const zel::Settings saved = zel::Settings::ReadFile(s.Folder() + "zel.ini");
    QCOMPARE(saved.Get("NewWidth") + "," + saved.Get("NewHeight") + "," + saved.Get("NewLeft") +
                 "," + saved.Get("NewTop"),
             std::string("310,210,41,51"));
}

void FrmNewTest::popupAnnouncesAndKeepsEntriesWhileOpen() {
    Session s;
    TFrmPopup& p = s.Popup();
    // An empty list means no names to show, so the pop-up stays hidden.
    p.Announce(2, {});  // no pop-up rule matched
    QVERIFY(!p.isVisible());
    p.Announce(1, {Sjis(u"会議のお知らせ")});
    QVERIFY(p.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    // Entries of the next retrieval add to the open window.
    p.ResetPopupList();
    p.Announce(2, {"second", "second"});  // two pop-up rules matched
    QCOMPARE(Session::Texts(p.ListBox1),
             (QStringList{QStringLiteral("会議のお知らせ"), QStringLiteral("second"),
                          QStringLiteral("second")}));
    // An id is recorded for every entry, so mail 2 appears twice.
    QCOMPARE(p.PopupIds, (std::vector<std::string>{"1", "2", "2"}));

    Session::Click(p.ListBox1, 0);
    QCOMPARE(s.Main().DBMemo1->toPlainText(), QStringLiteral("body 1"));
    // Clicking a pop-up entry shows the mail and changes its s_id to 0, as a click in the new-mail
    // list does.
    QCOMPARE(s.Scalar("select s_id from mail where m_id=1"), std::string("0"));

    // Once the user has closed it, the next retrieval starts a fresh list.
    p.close();
    p.ResetPopupList();
    QCOMPARE(p.ListBox1->count(), 0);
    QVERIFY(p.PopupIds.empty());
}

int main(int argc, char** argv) {
    // The application object must exist before any window is created.
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    FrmNewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmnew_test.moc"
