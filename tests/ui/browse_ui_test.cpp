// The folder tree and the mail list in the main window, against the sample store:
//   受信箱 (1) [仕事 (5), 友人 (6)], 送信済み (2), 下書き (3), ごみ箱 (4), 未読 (7, s_id=1)
// with messages 1 (受信箱, unread), 6 (受信箱, read), 2 (仕事, unread), 3 (仕事, state ★), ...
// Every question is answered through the message box seam.

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/test_text.h"
#include "codec/cp932.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/texts.h"
#include "ui/main/foldertree.h"
#include "ui/main/maillist.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"

using zel::ui::MessageRequest;
using zel::ui::MsgButtons;
using zel::ui::MsgIcon;
using zel::ui::MsgResult;

namespace {

using Answers = zeltest::MessageLog;
using zeltest::Sjis;

// A sample store and the program connected to it, the main window shown.
class Session {
  public:
    // Start-up notices (such as a missing password store) are no part of these tests.
    explicit Session(Answers& answers, const std::vector<std::string>& extraIni = {})
        : program_(Start(extraIni)), w(*program_->FrmZel) {
        w.show();
        QApplication::setActiveWindow(&w);
        if (!QTest::qWaitForWindowActive(&w)) qWarning("the main window did not become active");
        answers.shown.clear();
    }

    zel::TDM1& Dm() { return *program_->DM1; }
    std::string Scalar(const std::string& sql) { return zeltest::Scalar(Dm(), sql); }
    QTreeWidgetItem* Item(long long id) {
        QTreeWidgetItemIterator it(w.TreeView1);
        for (; *it; ++it)
            if (zel::ui::FolderIdOf(*it) == id) return *it;
        return nullptr;
    }
    void Select(long long id) { w.TreeView1->setCurrentItem(Item(id)); }
    std::vector<long long> Listed() {
        std::vector<long long> ids;
        for (int r = 0; r < w.ClientDataSet1->RowCount(); ++r)
            ids.push_back(w.ClientDataSet1->MailId(r));
        return ids;
    }
    // The open in-place editor of the tree; a closed one may linger until it is deleted.
    QLineEdit* Editor() {
        for (QLineEdit* editor : w.TreeView1->findChildren<QLineEdit*>())
            if (editor->isVisible()) return editor;
        return nullptr;
    }
    // The tree as shown: each node as id "label", its children in brackets, then the
    // current and the selected folder.
    std::string Tree() {
        std::function<std::string(QTreeWidgetItem*)> node = [&](QTreeWidgetItem* item) {
            std::string out =
                std::to_string(zel::ui::FolderIdOf(item)) + " " + zel::S(item->text(0));
            if (item->childCount() == 0) return out;
            out += " [";
            for (int i = 0; i < item->childCount(); ++i)
                out += (i ? ", " : "") + node(item->child(i));
            return out + "]";
        };
        std::string out;
        for (int i = 0; i < w.TreeView1->topLevelItemCount(); ++i)
            out += node(w.TreeView1->topLevelItem(i)) + "; ";
        return out + "current " + std::to_string(zel::ui::FolderIdOf(w.TreeView1->currentItem())) +
               ", selected " + std::to_string(w.SelectedFolderId());
    }
    void ClickRow(int row) {
        QTableView* grid = w.DBGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
    }

  private:
    std::unique_ptr<zel::ui::Program> Start(const std::vector<std::string>& extraIni) {
        if (!db_.RunInitScript().empty()) throw std::runtime_error("inittbl.sql failed");
        {
            zel::TDM1 dm;
            dm.ConnectDatabase(db_.Params());
            auto errors =
                zel::RunInitScript(dm, zel::SplitInitScript(zel::ReadScriptLines(ZEL_SAMPLE_SQL)));
            if (!errors.empty()) throw std::runtime_error(errors.front());
        }
        zel::Settings ini;
        ini.Lines() = {"DBHost=" + zeltest::TestDbSocket(), "DBName=" + db_.Name(),
                       "DBUser=" + zeltest::OsUser(), "ColMail=subject|mailfrom|name",
                       "ColMailSize=200|100|40"};
        for (const std::string& line : extraIni) ini.Lines().push_back(line);
        ini.WriteFile(dir_.path().toStdString() + "/zel.ini");
        return zel::ui::CreateProgram(dir_.path().toStdString() + "/");
    }

    zeltest::TestDatabase db_;
    QTemporaryDir dir_;
    std::unique_ptr<zel::ui::Program> program_;

  public:
    TFrmZel& w;
};

}  // namespace

class BrowseUiTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    }
    void selectingAFolderListsItAndTheRowShowsItsBody();
    void noFolderSelectedRowStatusStartsWithM();
    void rightClickSelectsTheNodeUnderTheMouse();
    void titleClickTogglesTheSortWithoutAsking();
    void rejectedFilterKeepsRowsAndBody();
    void keyInBodyPaneMarksRead();
    void showMailByIdShowsAndMarksRead();
    void refreshShowsNewMail();
    void clickOnTheSelectedFolderListsItAgain();
    void rowLookByState();
    void newFolderUnderSelectedAndRename();
    void deleteFolder();
    void dragFolder();
    void dropThroughTheViewport();
    void failedStoreCallLeavesTreeAsItWas();
    void folderNameEntryTakesWhatTheStoreHolds();
    void folderNameWithCharactersTheStoreCannotHold();
    void moveToTopRebuildsTree();
    void commonFilterSwitch();
    void longFolderFillsInAfterTheFirstScreen();
    void folderSwitchWhileTheRestLoadsShowsOnlyTheNewFolder();
    void columnOfAFieldNotFetchedListsAgain();
};

void BrowseUiTest::selectingAFolderListsItAndTheRowShowsItsBody() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));  // newest first
    QCOMPARE(s.w.StatusText(), Sjis(u"d:1 2通"));
    QVERIFY(!s.w.popAllFilter->isChecked());
    s.ClickRow(1);
    QCOMPARE(s.w.StatusText(), "d:1 m:1 " + Sjis(u"[サンプル] zelmail へようこそ"));
    QVERIFY(
        s.w.DBMemo1->toPlainText().startsWith(QStringLiteral("これはサンプルのメールです。\n\n")));
    // Moving with the keyboard shows the row too.
    s.w.DBGrid1->setFocus();
    QTest::keyClick(s.w.DBGrid1, Qt::Key_Up);
    QCOMPARE(s.w.StatusText().substr(0, 8), std::string("d:1 m:6 "));
    QVERIFY(s.w.DBMemo1->toPlainText().startsWith(QStringLiteral("今月のお知らせです。")));
    // A click on a folder lists it as well.
    QTreeWidget* tree = s.w.TreeView1;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(s.Item(2)).center());
    QCOMPARE(s.w.SelectedFolderId(), 2);
    QCOMPARE(s.Listed(), (std::vector<long long>{7}));
    QCOMPARE(s.w.StatusText(), Sjis(u"d:2 1通"));
    // A cross-folder condition: every unread message once.
    s.Select(7);
    QCOMPARE(s.Listed(), (std::vector<long long>{4, 2, 1}));
    QVERIFY(s.w.DBMemo1->toPlainText().isEmpty());
    QVERIFY(answers.shown.empty());
}

void BrowseUiTest::noFolderSelectedRowStatusStartsWithM() {
    Answers answers;
    Session s(answers);
    s.Select(5);
    s.w.TreeView1->setCurrentItem(nullptr);
    QCOMPARE(s.w.SelectedFolderId(), 0);
    s.w.mnRefresh->trigger();  // nothing to list: the rows stay
    QCOMPARE(s.Listed(), (std::vector<long long>{3, 2}));
    s.ClickRow(0);
    QCOMPARE(s.w.StatusText(), " m:3 " + Sjis(u"[サンプル] 見積書送付のご案内"));
}

void BrowseUiTest::rightClickSelectsTheNodeUnderTheMouse() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    const QRect sent = s.w.TreeView1->visualItemRect(s.Item(2));
    emit s.w.TreeView1->customContextMenuRequested(sent.center());
    QCOMPARE(s.w.SelectedFolderId(), 2);
    QCOMPARE(s.Listed(), (std::vector<long long>{7}));
    QTRY_VERIFY(s.w.PopupMenu1->isVisible());
    s.w.PopupMenu1->close();
}

void BrowseUiTest::titleClickTogglesTheSortWithoutAsking() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    // Through the header, as a click on the title does it.
    QTest::mouseClick(s.w.DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(s.w.DBGrid1->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    QCOMPARE(s.w.SortField, std::string("subject"));
    QCOMPARE(int(s.w.SortDirection), 1);
    QCOMPARE(s.Listed(), (std::vector<long long>{1, 6}));  // "…] z" before "…] メ"
    s.w.DBGrid1TitleClick(0);
    QCOMPARE(int(s.w.SortDirection), -1);
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
    s.w.DBGrid1TitleClick(2);  // name: another field sorts ascending
    QCOMPARE(s.w.SortField, std::string("name"));
    QCOMPARE(int(s.w.SortDirection), 1);
    QVERIFY(answers.shown.empty());  // sorting is undone by another click: nothing is asked
}

void BrowseUiTest::rejectedFilterKeepsRowsAndBody() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    s.ClickRow(0);
    const QString body = s.w.DBMemo1->toPlainText();
    s.Dm().ExecSql("update dir set filter='d_id=' where d_id=6");
    s.Select(6);
    QCOMPARE(answers.shown.size(), size_t{1});
    QCOMPARE(answers.shown[0].text, Sjis(u"ﾌｨﾙﾀ文ｴﾗｰ\nd_id="));
    QCOMPARE(answers.shown[0].caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(answers.shown[0].icon, MsgIcon::None);
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
    QCOMPARE(s.w.DBMemo1->toPlainText(), body);
    QCOMPARE(s.w.StatusText(), Sjis(u"d:6 2通"));
}

void BrowseUiTest::keyInBodyPaneMarksRead() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    s.ClickRow(1);  // message 1, unread
    QCOMPARE(s.w.ClientDataSet1->StateName(1), Sjis(u"未読"));
    QCOMPARE(s.Scalar("select s_id from mail where m_id=1"), std::string("1"));  // not by selecting
    s.w.DBMemo1->setFocus();
    QTest::keyClick(s.w.DBMemo1, Qt::Key_Down);
    QCOMPARE(s.Scalar("select s_id from mail where m_id=1"), std::string("0"));
    QCOMPARE(s.w.ClientDataSet1->StateName(1), std::string());
}

void BrowseUiTest::showMailByIdShowsAndMarksRead() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    s.w.ShowMailById(4);  // not listed here
    QVERIFY(s.w.DBMemo1->toPlainText().startsWith(QStringLiteral("こんばんは。")));
    QCOMPARE(s.Scalar("select s_id from mail where m_id=4"), std::string("0"));
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
}

void BrowseUiTest::refreshShowsNewMail() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    QCOMPARE(s.w.mnRefresh->shortcut(), QKeySequence(Qt::Key_F4));
    QVERIFY(s.w.mnRefresh->isEnabled());
    s.Dm().ExecSql(
        "insert into mail (m_id,d_id,s_id,date,subject) values (9,1,1,'2025-01-01','new')");
    QTest::keyClick(&s.w, Qt::Key_F4);
    QCOMPARE(s.Listed(), (std::vector<long long>{9, 6, 1}));
    QCOMPARE(s.w.StatusText(), Sjis(u"d:1 3通"));
}

void BrowseUiTest::clickOnTheSelectedFolderListsItAgain() {
    Answers answers;
    Session s(answers);
    QTreeWidget* tree = s.w.TreeView1;
    const auto click = [&](long long id) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(s.Item(id)).center());
    };
    click(1);
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
    s.ClickRow(0);
    s.Dm().ExecSql(
        "insert into mail (m_id,d_id,s_id,date,subject) values (9,1,1,'2025-01-01','new')");
    click(1);
    QCOMPARE(s.w.SelectedFolderId(), 1);
    QCOMPARE(s.Listed(), (std::vector<long long>{9, 6, 1}));
    QCOMPARE(s.w.StatusText(), Sjis(u"d:1 3通"));
    QVERIFY(s.w.DBMemo1->toPlainText().isEmpty());
    // A click that changes the selection lists once, as before.
    click(2);
    QCOMPARE(s.Listed(), (std::vector<long long>{7}));
    QVERIFY(answers.shown.empty());
}

void BrowseUiTest::rowLookByState() {
    const auto look = [](std::u16string_view state) {
        QStyleOptionViewItem option;
        option.palette.setColor(QPalette::Text, Qt::black);
        zel::ui::MailListDelegate::ApplyStateLook(option, QByteArray::fromStdString(Sjis(state)));
        return option;
    };
    QVERIFY(look(u"未読").font.bold());
    QCOMPARE(look(u"未読").palette.color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(look(u"★").palette.color(QPalette::Text), QColor(0, 0, 255));
    QCOMPARE(look(u"◎").palette.color(QPalette::HighlightedText), QColor(0, 0, 255));
    QVERIFY(!look(u"★").font.bold());
    QVERIFY(!look(u"既読").font.bold());
    QCOMPARE(look(u"既読").palette.color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(look(u"").palette.color(QPalette::Text), QColor(Qt::black));

    // The grid draws through it: message 3 of 仕事 has the state ★.
    Answers answers;
    Session s(answers);
    s.Select(5);
    QVERIFY(dynamic_cast<zel::ui::MailListDelegate*>(s.w.DBGrid1->itemDelegate()) != nullptr);
    QCOMPARE(
        s.w.ClientDataSet1->data(s.w.ClientDataSet1->index(0, 0), zel::MailListModel::StateNameRole)
            .toByteArray(),
        QByteArray::fromStdString(Sjis(u"★")));

    // "未読", bold, fits the state column at its default width without being cut to "…":
    // the views leave the focus frame margin plus one pixel on either side of the text, and
    // a grid line takes one pixel of the column.
    const int defaultWidth = 30;  // the state column's width in the default ColMailSize
    QFont bold = s.w.DBGrid1->font();
    bold.setBold(true);
    const int margin =
        s.w.DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, s.w.DBGrid1) + 1;
    QVERIFY2(QFontMetrics(bold).horizontalAdvance(zel::Q(Sjis(u"未読"))) <=
                 defaultWidth - 1 - 2 * margin,
             "the state name is cut");
}

void BrowseUiTest::newFolderUnderSelectedAndRename() {
    Answers answers;
    Session s(answers);
    s.Select(6);
    s.w.popNewdir->trigger();
    QTreeWidgetItem* item = s.w.TreeView1->currentItem();
    QVERIFY(item != nullptr);
    QCOMPARE(zel::ui::FolderIdOf(item), 8);
    QCOMPARE(item->text(0), QStringLiteral("New8"));
    QCOMPARE(item->parent(), s.Item(6));
    QCOMPARE(
        s.Scalar("select concat(p_id,'|',name,'|',filter,'|',allfilter) from dir where d_id=8"),
        std::string("6|New8|d_id=8|1"));
    QCOMPARE(s.w.StatusText(), Sjis(u"d:8 0通"));
    // The label is open for editing; confirming it stores the name as typed.
    auto* editor = s.w.TreeView1->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    editor->setText(QStringLiteral("家族の'写真'"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(s.Item(8)->text(0), QStringLiteral("家族の'写真'"));  // the view commits later
    QCOMPARE(s.Scalar("select name from dir where d_id=8"), Sjis(u"家族の'写真'"));
    // F2 renames the selected folder the same way; Escape changes nothing.
    s.w.popRendir->trigger();
    editor = s.w.TreeView1->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr && editor->isVisible());
    editor->setText(QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(s.w.TreeView1->findChild<QLineEdit*>() == nullptr ||
                !s.w.TreeView1->findChild<QLineEdit*>()->isVisible());
    QCOMPARE(s.Item(8)->text(0), QStringLiteral("家族の'写真'"));
    QCOMPARE(s.Scalar("select name from dir where d_id=8"), Sjis(u"家族の'写真'"));
    QVERIFY(answers.shown.empty());
}

void BrowseUiTest::deleteFolder() {
    Answers answers;
    Session s(answers);
    s.Select(3);
    s.w.popDeldir->trigger();
    QCOMPARE(answers.shown.size(), size_t{1});
    QCOMPARE(answers.shown[0].text, Sjis(u"消せないﾌｫﾙﾀﾞ"));
    QCOMPARE(answers.shown[0].caption, std::string());
    QCOMPARE(answers.shown[0].buttons, MsgButtons::Ok);
    QVERIFY(s.Item(3) != nullptr);

    s.Select(5);
    answers.queue = {MsgResult::Cancel};
    s.w.popDeldir->trigger();
    QCOMPARE(answers.shown.back().text, Sjis(u"仕事を削除?"));
    QCOMPARE(answers.shown.back().caption, std::string(zel::text::kConfirmCaption));
    QCOMPARE(answers.shown.back().buttons, MsgButtons::OkCancel);
    QCOMPARE(answers.shown.back().icon, MsgIcon::None);
    QVERIFY(s.Item(5) != nullptr);
    QCOMPARE(s.Scalar("select count(*) from mail where d_id=5"), std::string("2"));

    // A sub-folder of the deleted folder takes its place, in the store and in the tree.
    s.Dm().ExecSql("insert into dir (d_id,p_id,name,filter) values (8,5,'sub','d_id=8')");
    s.w.LoadFolderTree();
    s.Select(5);
    s.ClickRow(0);
    QVERIFY(!s.w.DBMemo1->toPlainText().isEmpty());
    answers.queue = {MsgResult::Ok};
    s.w.popDeldir->trigger();
    QVERIFY(s.Item(5) == nullptr);
    QVERIFY(s.Item(8) != nullptr);
    QCOMPARE(s.Item(8)->parent(), s.Item(1));
    QCOMPARE(s.Scalar("select p_id from dir where d_id=8"), std::string("1"));
    // No folder is selected and none is listed: the list and the body pane are empty.
    QVERIFY(s.w.TreeView1->currentItem() == nullptr);
    QVERIFY(s.w.TreeView1->selectedItems().isEmpty());
    QCOMPARE(s.w.SelectedFolderId(), 0);
    QCOMPARE(s.Listed(), std::vector<long long>{});
    QVERIFY(s.w.DBMemo1->toPlainText().isEmpty());
    QCOMPARE(s.w.StatusText(), std::string());
    QCOMPARE(s.Scalar("select count(*) from dir where d_id=5"), std::string("0"));
    QCOMPARE(s.Scalar("select count(*) from mail where d_id in (4,5)"), std::string("0"));
    QCOMPARE(answers.WithCaption(zel::text::kErrorCaption).size(), size_t{0});
}

void BrowseUiTest::dragFolder() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    s.w.TreeView1DragDrop(s.Item(6));  // onto its own child: refused
    QCOMPARE(s.Item(1)->parent(), nullptr);
    QCOMPARE(s.Scalar("select p_id from dir where d_id=1"), std::string("0"));
    s.w.TreeView1DragDrop(s.Item(1));  // onto itself
    s.w.TreeView1DragDrop(nullptr);    // onto no node
    QCOMPARE(s.Scalar("select p_id from dir where d_id=1"), std::string("0"));

    s.Select(6);
    s.w.TreeView1DragDrop(s.Item(2));
    QCOMPARE(s.Item(6)->parent(), s.Item(2));
    QCOMPARE(s.Item(2)->indexOfChild(s.Item(6)), s.Item(2)->childCount() - 1);
    QCOMPARE(s.Scalar("select p_id from dir where d_id=6"), std::string("2"));
    QCOMPARE(s.w.SelectedFolderId(), 6);
}

void BrowseUiTest::dropThroughTheViewport() {
    Answers answers;
    Session s(answers);
    QTreeWidget* tree = s.w.TreeView1;
    // What a drag of a node carries: the tree's own item data of that node.
    const auto payloadOf = [&](long long id) {
        const long long selected = s.w.SelectedFolderId();
        s.Select(id);
        std::unique_ptr<QMimeData> data(tree->model()->mimeData({tree->currentIndex()}));
        s.Select(selected);
        return data;
    };
    // Enter, move and drop on a node, as the view's viewport gets them.
    const auto drop = [&](const QMimeData& data, long long onto) {
        const QPoint at = tree->visualItemRect(s.Item(onto)).center();
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent dropped(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &dropped);
        QCOMPARE(dropped.dropAction(), Qt::IgnoreAction);  // the view moves nothing itself
    };
    s.Select(6);
    drop(*payloadOf(6), 2);
    QCOMPARE(s.Item(6)->parent(), s.Item(2));
    QCOMPARE(s.Scalar("select p_id from dir where d_id=6"), std::string("2"));
    QCOMPARE(s.w.SelectedFolderId(), 6);
    // Data that is not the selected folder moves nothing.
    drop(*payloadOf(5), 3);
    QMimeData text;
    text.setText(QStringLiteral("6"));
    drop(text, 3);
    QCOMPARE(s.Tree().find("3 " + Sjis(u"下書き") + " ["), std::string::npos);
    QCOMPARE(s.Scalar("select count(*) from dir where p_id=3"), std::string("0"));
    QVERIFY(answers.shown.empty());
}

void BrowseUiTest::failedStoreCallLeavesTreeAsItWas() {
    struct Case {
        const char* command;
        const char* table;  // renamed away for the command, so that its statement fails
        long long selected;
        std::function<void(Session&)> run;
    };
    const std::vector<Case> cases = {
        {"new", "dir", 5, [](Session& s) { s.w.popNewdir->trigger(); }},
        {"rename", "dir", 5,
         [](Session& s) {
             s.w.popRendir->trigger();
             QLineEdit* editor = s.Editor();
             QVERIFY(editor != nullptr);
             editor->setText(QStringLiteral("x"));
             QTest::keyClick(editor, Qt::Key_Return);
         }},
        // The dir statements run; the mail's fails and the whole delete is undone.
        {"delete", "mail", 5, [](Session& s) { s.w.popDeldir->trigger(); }},
        {"drop", "dir", 6,
         [](Session& s) {
             // As the tree's drop filter calls it.
             zel::ui::RunCommand([&] { s.w.TreeView1DragDrop(s.Item(2)); });
         }},
        {"to top", "dir", 5, [](Session& s) { s.w.popToroot->trigger(); }},
    };
    for (const Case& c : cases) {
        Answers answers;
        Session s(answers);
        s.Select(c.selected);
        const std::string before = s.Tree();
        const std::string table = c.table;
        s.Dm().ExecSql("rename table " + table + " to gone");
        c.run(s);
        QTRY_VERIFY2(!answers.WithCaption(zel::text::kErrorCaption).empty(), c.command);
        s.Dm().ExecSql("rename table gone to " + table);
        QVERIFY2(answers.shown.back().icon == MsgIcon::Error, c.command);
        QCOMPARE(s.Tree(), before);
        QCOMPARE(s.Scalar("select group_concat(d_id,':',p_id,':',name order by d_id) from dir"),
                 "1:0:" + Sjis(u"受信箱") + ",2:0:" + Sjis(u"送信済み") +
                     ",3:0:" + Sjis(u"下書き") + ",4:0:" + Sjis(u"ごみ箱") +
                     ",5:1:" + Sjis(u"仕事") + ",6:1:" + Sjis(u"友人") + ",7:0:" + Sjis(u"未読"));
        QCOMPARE(s.Scalar("select count(*) from mail where d_id=5"), std::string("2"));
    }
}

void BrowseUiTest::folderNameEntryTakesWhatTheStoreHolds() {
    Answers answers;
    Session s(answers);
    const QString a254(254, QLatin1Char('a'));
    struct Case {
        QString typed;
        int cursor;  // where the text goes in; -1: replaces the whole text
        QString shown;
    };
    const std::vector<Case> cases = {
        {QString(300, QLatin1Char('a')), -1, QString(255, QLatin1Char('a'))},
        {QString(300, QChar(u'あ')), -1, QString(255, QChar(u'あ'))},  // 510 bytes fit
        // One character is left: it may be a double-byte one.
        {a254 + QStringLiteral("あい"), -1, a254 + QStringLiteral("あ")},
        {a254 + QStringLiteral("bい"), -1, a254 + QStringLiteral("b")},
        // Typed or pasted into the middle: the end of the inserted text goes.
        {QStringLiteral("xyz"), 0, QStringLiteral("x") + a254},
    };
    s.Select(5);
    for (const Case& c : cases) {
        s.w.popRendir->trigger();
        QLineEdit* editor = s.Editor();
        QVERIFY(editor != nullptr);
        if (c.cursor < 0) {
            editor->setText(c.typed);
        } else {
            editor->setText(a254);
            editor->setCursorPosition(c.cursor);
            editor->insert(c.typed);
        }
        QCOMPARE(editor->text(), c.shown);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(s.Editor() == nullptr);
    }
    // Keys typed into a full entry are not taken; what is shown is what is stored.
    s.w.popRendir->trigger();
    QLineEdit* editor = s.Editor();
    QVERIFY(editor != nullptr);
    editor->setText(a254 + QStringLiteral("b"));
    QTest::keyClicks(editor, QStringLiteral("cd"));
    QCOMPARE(editor->text(), a254 + QStringLiteral("b"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(s.Item(5)->text(0), a254 + QStringLiteral("b"));
    QCOMPARE(s.Scalar("select name from dir where d_id=5"), zel::S(a254 + QStringLiteral("b")));
    // The new folder's entry is the same.
    s.w.popNewdir->trigger();
    QTRY_VERIFY((editor = s.Editor()) != nullptr);
    editor->setText(QString(300, QChar(u'あ')));
    QCOMPARE(editor->text(), QString(255, QChar(u'あ')));
    QVERIFY(answers.shown.empty());
}

// A name with characters Shift_JIS lacks: the user is told which, and either keeps the old
// name (Cancel) or stores "?" in their place (OK), which the tree then shows.
void BrowseUiTest::folderNameWithCharactersTheStoreCannotHold() {
    Answers answers;
    Session s(answers);
    s.Select(5);
    const std::string before = s.Scalar("select name from dir where d_id=5");
    const QString typed = QStringLiteral("旅行🎉👍🎉");
    struct Case {
        MsgResult answer;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {MsgResult::Cancel, before},
        {MsgResult::Ok, Sjis(u"旅行???")},
    };
    for (const Case& c : cases) {
        answers.shown.clear();
        answers.queue = {c.answer};
        s.w.popRendir->trigger();
        QLineEdit* editor = s.Editor();
        QVERIFY(editor != nullptr);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(s.Editor() == nullptr);
        QCOMPARE(answers.shown.size(), std::size_t{1});
        QCOMPARE(answers.shown[0].unstorable, QStringLiteral("🎉👍"));
        QCOMPARE(answers.shown[0].buttons, zel::ui::MsgButtons::OkCancel);
        QCOMPARE(s.Scalar("select name from dir where d_id=5"), c.stored);
        QCOMPARE(s.Item(5)->text(0), zel::Q(c.stored));
    }
}

void BrowseUiTest::moveToTopRebuildsTree() {
    Answers answers;
    Session s(answers);
    s.Select(5);
    s.w.popToroot->trigger();
    QCOMPARE(s.Scalar("select p_id from dir where d_id=5"), std::string("0"));
    QCOMPARE(s.Item(5)->parent(), nullptr);
    QCOMPARE(s.w.TreeView1->topLevelItemCount(), 6);
    QCOMPARE(s.w.SelectedFolderId(), 0);
}

void BrowseUiTest::commonFilterSwitch() {
    Answers answers;
    Session s(answers, {"AllFilter=mail.s_id=1"});
    s.Select(1);
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
    s.w.popAllFilter->trigger();
    QVERIFY(s.w.popAllFilter->isChecked());
    QCOMPARE(s.Scalar("select allfilter from dir where d_id=1"), std::string("1"));
    QCOMPARE(s.Listed(), (std::vector<long long>{1}));
    s.w.popAllFilter->trigger();
    QVERIFY(!s.w.popAllFilter->isChecked());
    QCOMPARE(s.Scalar("select allfilter from dir where d_id=1"), std::string("0"));
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
    // Without a selected folder the switch does nothing, its mark included.
    s.w.TreeView1->setCurrentItem(nullptr);
    s.w.popAllFilter->trigger();
    QVERIFY(!s.w.popAllFilter->isChecked());
}

namespace {

// The ids of a folder's messages as its list shows them (newest first).
std::vector<long long> FolderIds(Session& s, long long folder) {
    s.Dm().OpenSql("select m_id from mail join state using (s_id) where d_id=" +
                   std::to_string(folder) + " order by date desc,m_id desc");
    std::vector<long long> ids;
    for (zel::SqlQuery& q = s.Dm().SQLQuery2(); !q.Eof(); q.Next()) ids.push_back(q.FieldAsInt(0));
    s.Dm().ReleaseSql();
    return ids;
}

// Many messages in folder 5 (仕事) beside the sample's; gives the folder's ids as listed.
std::vector<long long> ManyMessages(Session& s, int count) {
    s.Dm().ExecSql(
        "insert into mail (m_id,d_id,s_id,subject,date,body) select seq,5,0,concat('bulk ',seq),"
        "date_add('2030-01-01 00:00:00',interval seq minute),'b' from seq_1001_to_" +
        std::to_string(1000 + count));
    return FolderIds(s, 5);
}

}  // namespace

void BrowseUiTest::longFolderFillsInAfterTheFirstScreen() {
    Answers answers;
    Session s(answers);
    const std::vector<long long> ids = ManyMessages(s, 25000);
    s.Select(5);
    // The first screen at once; the count waits for the rest.
    QCOMPARE(s.w.ClientDataSet1->RowCount(), int(TFrmZel::kFirstListRows));
    QCOMPARE(s.w.StatusText(), std::string("d:5"));
    s.ClickRow(1);
    const std::int64_t current = s.w.ClientDataSet1->MailId(1);
    QTRY_COMPARE_WITH_TIMEOUT(s.w.StatusText(),
                              zel::text::FolderStatus(5, ids.size()), 20000);
    QCOMPARE(s.Listed(), ids);
    // The row the user chose stays chosen while the rest arrives.
    QCOMPARE(s.w.DBGrid1->currentIndex().row(), 1);
    QCOMPARE(s.w.ClientDataSet1->MailId(s.w.DBGrid1->currentIndex().row()), current);
    QCOMPARE(s.w.DBGrid1->selectionModel()->selectedRows().size(), 1);
    QVERIFY(!s.w.ListLoading());
    QVERIFY(answers.shown.empty());
}

void BrowseUiTest::folderSwitchWhileTheRestLoadsShowsOnlyTheNewFolder() {
    Answers answers;
    Session s(answers);
    ManyMessages(s, 25000);
    // Switched before the rest began to arrive, and again after its first rows came.
    s.Select(5);
    QVERIFY(s.w.ListLoading());
    s.Select(6);
    QCOMPARE(s.Listed(), FolderIds(s, 6));
    s.Select(5);
    QTRY_VERIFY_WITH_TIMEOUT(s.w.ClientDataSet1->RowCount() > int(TFrmZel::kFirstListRows), 20000);
    s.Select(1);
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
    // Whatever the abandoned reads had still on their way is dropped.
    QTest::qWait(1500);
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
    QCOMPARE(s.w.StatusText(), Sjis(u"d:1 2通"));
    QVERIFY(!s.w.ListLoading());
    QVERIFY(answers.shown.empty());
}

void BrowseUiTest::columnOfAFieldNotFetchedListsAgain() {
    Answers answers;
    Session s(answers);
    s.Select(1);
    // The list fetches the fields its columns show: no dates yet.
    QVERIFY(!s.w.ClientDataSet1->HasField("date"));
    s.w.Settings.Set("ColMail", "subject|date|name");
    s.w.Settings.Set("ColMailSize", "200|100|40");
    s.w.SetupMailColumns();
    QCOMPARE(s.Listed(), (std::vector<long long>{6, 1}));
    QCOMPARE(std::string(s.w.ClientDataSet1->ValueAt(0, 1)),
             s.Scalar("select date from mail where m_id=6"));
    QVERIFY(answers.shown.empty());
}

int main(int argc, char** argv) {
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    BrowseUiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "browse_ui_test.moc"
