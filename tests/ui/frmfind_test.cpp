// The quick search dialog and the main window's search commands: the dialog's layout and
// keys, a quick search listed from the private MariaDB (typed apostrophes and Japanese text
// as data), a condition the server rejects, and the search in the body pane. Every message
// box is answered through the seam; the store cases skip without ZEL_TEST_DB_SOCKET.

#include "ui/main/frmfind.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/need_store.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/store/fulltext.h"
#include "core/store/sqltext.h"
#include "core/texts.h"
#include "ui/main/foldertree.h"
#include "ui/main/startup.h"
#include "ui/settings/frmmemo.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

namespace {

using Ids = std::vector<long long>;
using zeltest::Sjis;

// A program over a fresh zel.ini; with a store holding one message per subject (ids from 1,
// folder 1, unread) when subjects are given.
class Session : public zeltest::ProgramSession {
  public:
    explicit Session(const std::vector<std::u16string>& subjects = {}, bool withStore = false)
        : ProgramSession(withStore ? kStore : kNothing) {
        Start({"Caption=zel"});
        for (std::size_t i = 0; i < subjects.size(); ++i)
            Dm().ExecSql("insert into mail (m_id,d_id,s_id,date,subject) values (" +
                         std::to_string(i + 1) + ",1,1,'2024-01-01'+interval " + std::to_string(i) +
                         " day," + zel::SqlChar(Sjis(subjects[i])) + ")");
        log.shown.clear();
    }

    TFrmFind& Find() { return *Main().FrmFind; }
    // Selects folder 1 in the tree, which lists it.
    void SelectInbox() {
        QTreeWidget* tree = Main().TreeView1;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (zel::ui::FolderIdOf(tree->topLevelItem(i)) == 1)
                tree->setCurrentItem(tree->topLevelItem(i));
        QCOMPARE(Main().SelectedFolderId(), 1LL);
        // The start selected and listed folder 1 before the session stored its rows.
        Main().RefreshMailList(false);
    }
    Ids Listed() {
        Ids ids;
        for (int r = 0; r < Main().ClientDataSet1->RowCount(); ++r)
            ids.push_back(Main().ClientDataSet1->MailId(r));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Runs the quick search command; while its dialog is up, act works in it.
    void QuickSearch(const std::function<void(TFrmFind&)>& act) {
        bool acted = false;
        QTimer::singleShot(0, &Main(), [&] {
            TFrmFind& f = Find();
            if (!f.isVisible()) return;
            acted = true;
            act(f);
            if (f.isVisible()) f.reject();  // never leave the test waiting
        });
        Main().mnFind->trigger();
        QVERIFY(acted);
        QVERIFY(!Find().isVisible());
    }
};

// Types text into the field over what it holds, one key per character (a character the
// keyboard has no key for arrives as text, as from an input method).
void Type(TFrmFind& f, const QString& text) {
    f.EdtFindText->selectAll();
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(f.EdtFindText, ch.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(f.EdtFindText, &press);
        }
    }
}

}  // namespace

class FrmFindTest : public QObject {
    Q_OBJECT
  private slots:
    void dialogLayoutAndCommands();
    void keysChooseTheColumnAcceptAndCancel();
    void quickSearchListsWhatTheTypedTextFinds();
    void rejectedConditionIsShownAndTheListKept();
    void searchTextTheStoreCannotHoldIsRefused();
    void bodySearchFindsOnwardsWithoutWrapping();
    void bodySearchMatchCaseAndSelection();
    void findNextWithoutTextShowsTheDialog();
    void quickSearchUsesTheFulltextIndex();
};

void FrmFindTest::dialogLayoutAndCommands() {
    Session s;
    TFrmZel& w = s.Main();
    TFrmFind& f = s.Find();
    QCOMPARE(f.parentWidget(), &w);
    QVERIFY(!f.isVisible());
    QCOMPARE(f.windowTitle(), QStringLiteral("検索"));
    QCOMPARE(f.size(), QSize(329, 24));
    QCOMPARE(f.minimumSize(), f.maximumSize());  // fixed frame
    QStringList items;
    for (int i = 0; i < f.CmbColum->count(); ++i) items << f.CmbColum->itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("1.差出人"), QStringLiteral("2.件名"),
                                 QStringLiteral("3.本文"), QStringLiteral("4.宛先"),
                                 QStringLiteral("5.ヘッダ")}));
    QCOMPARE(f.CmbColum->currentIndex(), 0);
    QVERIFY(!f.CmbColum->isEditable());
    QCOMPARE(f.Button3->text(), QStringLiteral("含むとき(&O)"));
    // Left to right: list, field, button, inside the client area.
    QVERIFY(f.CmbColum->geometry().right() < f.EdtFindText->geometry().left());
    QVERIFY(f.EdtFindText->geometry().right() < f.Button3->geometry().left());
    QCOMPARE(f.Button3->geometry().right(), 328);

    const struct {
        QAction* action;
        QString caption, keys;
    } commands[] = {
        {w.mnFindBody, QStringLiteral("本文 検索(&H)"), QStringLiteral("Alt+S")},
        {w.mnBodyFindNext, QStringLiteral("本文 次を検索(&L)"), QStringLiteral("Ctrl+L")},
        {w.mnFind, QStringLiteral("ﾒｰﾙ ｸｲｯｸ検索(&S)"), QStringLiteral("F3")},
        {w.N5, QStringLiteral("ﾒｰﾙ 詳細検索(&Q)"), QStringLiteral("Ctrl+F3")},
    };
    for (const auto& c : commands) {
        QCOMPARE(c.action->text(), c.caption);
        QCOMPARE(c.action->shortcut().toString(QKeySequence::PortableText), c.keys);
        QVERIFY(c.action->isEnabled());
    }

    // Shown centred on the main window, with the focus in the text field.
    w.setGeometry(100, 100, 600, 400);
    s.QuickSearch([&](TFrmFind& d) {
        QVERIFY((d.frameGeometry().center() - w.frameGeometry().center()).manhattanLength() <= 4);
        QCOMPARE(d.focusWidget(), d.EdtFindText);
    });
}

void FrmFindTest::keysChooseTheColumnAcceptAndCancel() {
    Session s;
    TFrmZel& w = s.Main();
    w.SearchCondition = "before";
    // Up and Down in the field walk the list and stop at its ends; Escape cancels.
    s.QuickSearch([](TFrmFind& f) {
        QTest::keyClick(f.EdtFindText, Qt::Key_Up);
        QCOMPARE(f.CmbColum->currentIndex(), 0);
        for (int i = 0; i < 6; ++i) QTest::keyClick(f.EdtFindText, Qt::Key_Down);
        QCOMPARE(f.CmbColum->currentIndex(), 4);
        QTest::keyClick(f.EdtFindText, Qt::Key_Up);
        QTest::keyClick(f.EdtFindText, Qt::Key_Up);
        QTest::keyClick(f.EdtFindText, Qt::Key_Up);
        QCOMPARE(f.CmbColum->currentIndex(), 1);
        Type(f, QStringLiteral("x"));
        QTest::keyClick(f.EdtFindText, Qt::Key_Escape);
        QVERIFY(!f.isVisible());
        QCOMPARE(f.result(), int(QDialog::Rejected));
    });
    QCOMPARE(w.SearchCondition, std::string("before"));

    // The dialog keeps its column and text; Enter in the field acts as the button.
    s.QuickSearch([](TFrmFind& f) {
        QCOMPARE(f.CmbColum->currentIndex(), 1);
        QCOMPARE(f.EdtFindText->text(), QStringLiteral("x"));
        QTest::keyClick(f.EdtFindText, Qt::Key_Return);
        QCOMPARE(f.result(), int(QDialog::Accepted));
    });
    QCOMPARE(w.SearchCondition, std::string("subject like _sjis'%x%' escape '!'"));

    // Enter in the list, and the button itself, do the same.
    s.QuickSearch([](TFrmFind& f) {
        f.CmbColum->setFocus();
        f.CmbColum->setCurrentIndex(2);
        QTest::keyClick(f.CmbColum, Qt::Key_Enter);
    });
    QCOMPARE(w.SearchCondition, std::string("body like _sjis'%x%' escape '!'"));
    s.QuickSearch([](TFrmFind& f) {
        f.CmbColum->setCurrentIndex(4);
        QTest::mouseClick(f.Button3, Qt::LeftButton);
    });
    QCOMPARE(w.SearchCondition, std::string("header like _sjis'%x%' escape '!'"));
    QVERIFY(s.log.shown.empty());  // not connected: nothing listed, nothing said
}

void FrmFindTest::quickSearchListsWhatTheTypedTextFinds() {
    ZEL_NEED_STORE();
    Session s({u"It's mine", u"表示のテスト", u"ソフト\\", u"100% sure", u"1000 sure"}, true);
    TFrmZel& w = s.Main();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    s.SelectInbox();
    QTreeWidgetItem* selected = w.TreeView1->currentItem();
    const struct {
        QString typed;
        Ids found;
    } cases[] = {
        {QStringLiteral("it's"), {1}},   {QStringLiteral("表"), {2}},
        {QStringLiteral("\\"), {3}},      // not 表 (95 5C)
        {QStringLiteral("% s"), {4, 5}},  // "%" keeps its pattern meaning
        {QStringLiteral("nothing"), {}},
    };
    for (const auto& c : cases) {
        s.QuickSearch([&](TFrmFind& f) {
            f.CmbColum->setCurrentIndex(1);
            Type(f, c.typed);
            QTest::keyClick(f.EdtFindText, Qt::Key_Return);
        });
        QCOMPARE(s.Listed(), c.found);
        // The status bar counts the hits, not the folder's messages.
        QCOMPARE(w.StatusText(), zel::text::SearchStatus(c.found.size()));
    }
    QVERIFY(s.log.shown.empty());
    QCOMPARE(w.TreeView1->currentItem(), selected);  // the tree keeps its selection

    // The detailed search starts from the quick search's condition, written readably, and
    // finds the same.
    s.QuickSearch([&](TFrmFind& f) {
        Type(f, QStringLiteral("表"));
        QTest::keyClick(f.EdtFindText, Qt::Key_Return);
    });
    w.N5->trigger();
    QCOMPARE(::FrmMemo->Text(), w.SearchCondition);
    QCOMPARE(::FrmMemo->Memo1->toPlainText(),
             QStringLiteral("subject like _sjis'%表%' escape '!'"));
    ::FrmMemo->Button1->click();
    QCOMPARE(s.Listed(), Ids{2});
    QCOMPARE(w.StatusText(), zel::text::SearchStatus(1));
    // A click on the folder still selected in the tree lists it again, as refreshing does.
    QTest::mouseClick(w.TreeView1->viewport(), Qt::LeftButton, {},
                      w.TreeView1->visualItemRect(selected).center());
    QCOMPARE(s.Listed(), (Ids{1, 2, 3, 4, 5}));
    QCOMPARE(w.StatusText(), Sjis(u"d:1 5通"));
    s.QuickSearch([&](TFrmFind& f) { QTest::keyClick(f.EdtFindText, Qt::Key_Return); });
    QCOMPARE(s.Listed(), Ids{2});
    w.mnRefresh->trigger();
    QCOMPARE(s.Listed(), (Ids{1, 2, 3, 4, 5}));
}

// A character Shift_JIS lacks would be searched for as "?" and find every "?": the search is
// refused with the characters named, and the dialog stays for another text.
void FrmFindTest::searchTextTheStoreCannotHoldIsRefused() {
    ZEL_NEED_STORE();
    Session s({u"why?", u"party"}, true);
    TFrmZel& w = s.Main();
    s.SelectInbox();
    const std::string condition = w.SearchCondition;
    bool stayed = false;
    s.QuickSearch([&](TFrmFind& f) {
        f.CmbColum->setCurrentIndex(1);
        f.EdtFindText->setText(QStringLiteral("🎉"));
        QTest::keyClick(f.EdtFindText, Qt::Key_Return);
        stayed = f.isVisible();
    });
    QVERIFY(stayed);
    QCOMPARE(s.log.shown.size(), std::size_t{1});
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(s.log.shown[0].unstorable, QStringLiteral("🎉"));
    QCOMPARE(w.SearchCondition, condition);
    QCOMPARE(s.Listed(), (Ids{1, 2}));
    // A "?" typed as such is searched for.
    s.QuickSearch([&](TFrmFind& f) {
        f.CmbColum->setCurrentIndex(1);
        f.EdtFindText->setText(QStringLiteral("?"));
        QTest::keyClick(f.EdtFindText, Qt::Key_Return);
    });
    QCOMPARE(s.Listed(), Ids{1});
}

void FrmFindTest::rejectedConditionIsShownAndTheListKept() {
    ZEL_NEED_STORE();
    Session s({u"a", u"b"}, true);
    TFrmZel& w = s.Main();
    s.SelectInbox();
    s.QuickSearch([](TFrmFind& f) {
        f.CmbColum->setCurrentIndex(1);
        Type(f, QStringLiteral("b"));
        QTest::keyClick(f.EdtFindText, Qt::Key_Return);
    });
    QCOMPARE(s.Listed(), (Ids{2}));

    w.N5->trigger();
    ::FrmMemo->Memo1->setPlainText(QStringLiteral("no_such_column=1"));
    ::FrmMemo->Button1->click();
    QCOMPARE(s.log.shown.size(), size_t{1});
    QCOMPARE(s.log.shown[0].text, zel::text::FilterErrorMessage("no_such_column=1"));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(s.log.shown[0].icon, zel::ui::MsgIcon::None);
    QCOMPARE(s.Listed(), (Ids{2}));
    QCOMPARE(w.SearchCondition, std::string("no_such_column=1"));

    // Nothing else is broken: the next search (the dialog kept its column) and the folder list
    // work.
    s.QuickSearch([](TFrmFind& f) {
        QCOMPARE(f.CmbColum->currentIndex(), 1);
        Type(f, QStringLiteral("a"));
        QTest::keyClick(f.EdtFindText, Qt::Key_Return);
    });
    QCOMPARE(s.Listed(), (Ids{1}));
    w.mnRefresh->trigger();
    QCOMPARE(s.Listed(), (Ids{1, 2}));
    QCOMPARE(s.log.shown.size(), size_t{1});
}

void FrmFindTest::bodySearchFindsOnwardsWithoutWrapping() {
    Session s;
    TFrmZel& w = s.Main();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.DBMemo1->setPlainText(QStringLiteral("abc ABC\nxaBc 表abc"));
    w.DBMemo1->moveCursor(QTextCursor::Start);

    w.mnFindBody->trigger();
    TFindDialog& d = *w.FindDialog1;
    QVERIFY(d.isVisible());
    QVERIFY(!d.isModal());
    QVERIFY(!d.BtnFindNext->isEnabled());
    QTest::keyClicks(d.EdtText, QStringLiteral("abc"));
    QVERIFY(d.BtnFindNext->isEnabled());

    const auto selection = [&w] {
        const QTextCursor c = w.DBMemo1->textCursor();
        return std::pair{c.selectionStart(), c.selectionEnd()};
    };
    // Letters without regard to case, each search after the last find; the dialog closes.
    const std::pair<int, int> finds[] = {{0, 3}, {4, 7}, {9, 12}, {14, 17}};
    for (const auto& expected : finds) {
        if (!d.isVisible()) w.mnFindBody->trigger();
        d.BtnFindNext->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(selection(), expected);
        QCOMPARE(w.focusWidget(), w.DBMemo1);
    }
    QVERIFY(s.log.shown.empty());
    // At the end: "なし", and again "なし" (no wrapping to the start).
    for (int i = 0; i < 2; ++i) {
        w.mnBodyFindNext->trigger();
        QCOMPARE(s.log.shown.size(), size_t(i + 1));
        QCOMPARE(s.log.shown[i].text, std::string(zel::text::kFindNotFound));
        QCOMPARE(s.log.shown[i].caption, std::string(zel::text::kFindCaption));
        QCOMPARE(s.log.shown[i].icon, zel::ui::MsgIcon::None);
        QCOMPARE(w.DBMemo1->textCursor().position(), 17);
        QVERIFY(!w.DBMemo1->textCursor().hasSelection());
    }
}

void FrmFindTest::bodySearchMatchCaseAndSelection() {
    Session s;
    TFrmZel& w = s.Main();
    TFindDialog& d = *w.FindDialog1;
    w.DBMemo1->setPlainText(QStringLiteral("abc ABC abc ABC"));
    d.EdtText->setText(QStringLiteral("ABC"));
    d.ChkMatchCase->setChecked(true);
    w.DBMemo1->moveCursor(QTextCursor::Start);
    w.mnBodyFindNext->trigger();
    QCOMPARE(w.DBMemo1->textCursor().selectionStart(), 4);
    // A selection made by hand: the search goes on from its end.
    QTextCursor c = w.DBMemo1->textCursor();
    c.setPosition(5);
    c.setPosition(13, QTextCursor::KeepAnchor);
    w.DBMemo1->setTextCursor(c);
    w.mnBodyFindNext->trigger();
    QVERIFY(s.log.shown.size() == 1);  // "ABC" at 12 begins before 13
    QCOMPARE(w.DBMemo1->textCursor().position(), 13);
    // A selection made backwards ends at its larger end too.
    c.setPosition(8);
    c.setPosition(0, QTextCursor::KeepAnchor);
    w.DBMemo1->setTextCursor(c);
    w.mnBodyFindNext->trigger();
    QCOMPARE(w.DBMemo1->textCursor().selectionStart(), 12);
    QCOMPARE(w.DBMemo1->textCursor().selectedText(), QStringLiteral("ABC"));
}

void FrmFindTest::findNextWithoutTextShowsTheDialog() {
    Session s;
    TFrmZel& w = s.Main();
    w.DBMemo1->setPlainText(QStringLiteral("abc"));
    w.mnBodyFindNext->trigger();
    QVERIFY(w.FindDialog1->isVisible());
    QVERIFY(s.log.shown.empty());
    QCOMPARE(w.DBMemo1->textCursor().hasSelection(), false);
}

// With the store's full-text index the quick search narrows by it and lists the same; after
// the index is dropped it is LIKE alone again.
void FrmFindTest::quickSearchUsesTheFulltextIndex() {
    ZEL_NEED_STORE();
    Session s({u"表示のテスト", u"ﾃｽﾄ", u"テス"}, true);
    if (!zel::FulltextEngineAvailable(s.Dm()))
        QSKIP("the private MariaDB has no Mroonga engine");
    zel::FulltextOn(s.Db().Params());
    TFrmZel& w = s.Main();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    s.SelectInbox();
    const QString prefix = QStringLiteral("m_id in (select m_id from mail_fts where match(subject)");
    s.QuickSearch([&](TFrmFind& f) {
        f.CmbColum->setCurrentIndex(1);
        Type(f, QStringLiteral("テスト"));
        QTest::keyClick(f.EdtFindText, Qt::Key_Return);
    });
    QVERIFY(zel::Q(w.SearchCondition).startsWith(prefix));
    QCOMPARE(s.Listed(), Ids{1});  // not ﾃｽﾄ, which LIKE does not find either
    QCOMPARE(w.StatusText(), zel::text::SearchStatus(1));
    QVERIFY(s.log.shown.empty());

    zel::FulltextOff(s.Dm());
    s.QuickSearch([&](TFrmFind& f) { QTest::keyClick(f.EdtFindText, Qt::Key_Return); });
    QCOMPARE(zel::Q(w.SearchCondition), QStringLiteral("subject like _sjis'%テスト%' escape '!'"));
    QCOMPARE(s.Listed(), Ids{1});
}

int main(int argc, char** argv) {
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    FrmFindTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmfind_test.moc"
