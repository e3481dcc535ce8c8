// The main window's mail commands against a store of its own: folder 1 holds messages 7, 8
// and 9, folder 5 ("work") is empty, the trash holds message 20 with a raw attachment file.
// TenpDir and TempDir are temporary folders; the save dialog and the desktop's open action
// are answered through their seams and every message box through the message box seam.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/need_store.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/store/sources.h"
#include "core/store/sqltext.h"
#include "core/texts.h"
#include "ui/main/attachbuttons.h"
#include "ui/main/foldertree.h"
#include "ui/main/frmsource.h"
#include "ui/main/startup.h"

namespace {

using zel::ui::MsgResult;
using zeltest::Sjis;

// Builds the test's store on top of the program session, then shows the main window with folder 1
// selected, and only then swaps in the recording seams and clears the log, so message boxes raised
// while starting up are never counted by the tests.
class Session : public zeltest::ProgramSession {
  public:
    Session() : ProgramSession(kStore | kWorkFolders) {
        Start();
        // The folder row is added before the folder tree is loaded below, so that folder 5 can
        // appear in the tree.
        Dm().ExecSql(
            "insert into dir (d_id,p_id,name,filter,allfilter) values "
            "(5,0,'work','d_id=5',0)");
        // Message 8's subject "a/b:c" holds characters that cannot stand in a file name; the save
        // tests expect them turned into underscores, as in "a_b_c.eml".
        const struct {
            int id, dir;
            const char* subject;
        } mail[] = {{7, 1, "seven"}, {8, 1, "a/b:c"}, {9, 1, "nine"}, {20, 4, "old"}};
        for (const auto& m : mail)
            Dm().ExecSql("insert into mail (m_id,d_id,s_id,date,subject,body) values (" +
                         std::to_string(m.id) + "," + std::to_string(m.dir) +
                         ",1,'2026-01-01 00:00:" + (m.id < 10 ? "0" : "") + std::to_string(m.id) +
                         "'," + zel::SqlChar(m.subject) + "," +
                         zel::SqlChar("body of " + std::string(m.subject) + "\r\nline 2") + ")");
        // Message 20's attachment row pairs with the raw file tenp/1 written next. Emptying the
        // trash is expected to remove both, while a plain delete removes only the row.
        Dm().ExecSql(
            "insert into attachment (m_id,filename,encode,rowfile) values "
            "(20,'a.bin','base64',1)");
        // QVERIFY would only return from the constructor and leave the session half set up, so a
        // failed open throws instead.
        QFile raw(RawFile());
        if (!raw.open(QIODevice::WriteOnly)) throw std::runtime_error("raw file");
        raw.write("QUJD");
        raw.close();
        // The window is shown and made active so that simulated key clicks and shortcuts reach it.
        // A window that never becomes active only warns, and the tests still run.
        Main().LoadFolderTree();
        Main().show();
        QApplication::setActiveWindow(&Main());
        if (!QTest::qWaitForWindowActive(&Main())) qWarning("the main window is not active");
        Select(1);
        // The previous handlers are kept for the destructor. The save seam records the suggested
        // name and returns saveAnswer, which stays empty until a test sets it; the tests treat
        // that empty answer as a cancelled dialog.
        previousOpen_ = zel::ui::SetOpenUrlHandler([this](const QUrl& url) { opened << url; });
        previousSave_ =
            zel::ui::SetSaveFileHandler([this](QWidget*, const QString& name, const QString&) {
                offered << name;
                return saveAnswer;
            });
        log.shown.clear();
    }
    // Puts the saved handlers back, so that code running after this session is not left with
    // recorders that capture a destroyed session.
    ~Session() {
        zel::ui::SetOpenUrlHandler(std::move(previousOpen_));
        zel::ui::SetSaveFileHandler(std::move(previousSave_));
    }

    QString RawFile() const { return Path(QStringLiteral("tenp/1")); }
    TFrmMemo& Memo() { return *Program().FrmMemo; }

    // Walks every item of the tree. If several items carried the id, the last one would end up
    // current; if none does, the current folder stays as it was.
    void Select(long long folder) {
        QTreeWidgetItemIterator it(Main().TreeView1);
        for (; *it; ++it)
            if (zel::ui::FolderIdOf(*it) == folder) Main().TreeView1->setCurrentItem(*it);
    }
    // The ids in the model's row order, which is the order the list shows.
    std::vector<long long> Listed() {
        std::vector<long long> ids;
        for (int r = 0; r < Main().ClientDataSet1->RowCount(); ++r)
            ids.push_back(Main().ClientDataSet1->MailId(r));
        return ids;
    }
    // Returns -1 when the message is not listed in the current folder.
    int RowOf(long long id) {
        for (int r = 0; r < Main().ClientDataSet1->RowCount(); ++r)
            if (Main().ClientDataSet1->MailId(r) == id) return r;
        return -1;
    }
    // Selects the rows of these messages, the first with the cursor, and shows its body.
    void SelectMail(const std::vector<long long>& ids) {
        QTableView* grid = Main().DBGrid1;
        grid->clearSelection();
        // The first id uses ClearAndSelect to drop any earlier selection, and the others add to
        // it. The Rows flag selects whole rows. Each call also moves the current index, so the
        // cursor ends on the last id given.
        for (size_t i = 0; i < ids.size(); ++i) {
            const QModelIndex index = Main().ClientDataSet1->index(RowOf(ids[i]), 0);
            grid->selectionModel()->setCurrentIndex(
                index,
                (i == 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                    QItemSelectionModel::Rows);
        }
        // A selection made through the selection model is not a click, so the click handler is
        // called by hand to bring the body into the pane.
        Main().DBGrid1CellClick();
    }
    // Sorted, so that comparisons do not depend on the order in which rows were selected.
    std::vector<long long> SelectedIds() {
        std::vector<long long> ids;
        for (int row : Main().SelectedMailRows()) ids.push_back(Main().ClientDataSet1->MailId(row));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Gives the widget focus first, so that shortcuts bound to that pane see the key.
    void Key(QWidget* pane, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        pane->setFocus();
        QTest::keyClick(pane, static_cast<Qt::Key>(key), modifiers);
    }
    static std::string Contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<none>";
    }

    QList<QUrl> opened;
    QStringList offered;
    QString saveAnswer;

  private:
    zel::ui::OpenUrlHandler previousOpen_;
    zel::ui::SaveFileHandler previousSave_;
};

using Ids = std::vector<long long>;

}  // namespace

// Each test first checks that a store is available with ZEL_NEED_STORE, then builds a fresh
// Session, so no test sees another test's changes.
class MailCmdTest : public QObject {
    Q_OBJECT
  private slots:
    void itemsAreEnabledForTheCommandsThatExist();
    void deleteMovesToTheTrashAndRemovesInIt();
    void emptyTrashAsksThenRemovesRowsAndRawFiles();
    void cutRefreshAndPaste();
    void stateMenuChangesTheSelectedMessages();
    void headerViewShowsTheHeaderStoredWithTheMessage();
    void sourceWindowShowsTheOriginal();
    void originalIsSavedAsEml();
    void subjectIsCopied();
    void bodyIsSavedUnderTheSubjectsName();
    void bodyOpensAsAWebPage();
    void rowsAreSelected();
    void bodyPaneCommands();
    void applicationButtonStartsApps1();
    void versionBox();
};

void MailCmdTest::itemsAreEnabledForTheCommandsThatExist() {
    ZEL_NEED_STORE();
    Session s;
    TFrmZel& w = s.Main();
    // Nothing has been cut yet, so both paste items start disabled.
    for (QAction* a : {w.popPaste, w.popPaste2})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    for (QAction* a : {w.popDelmail,     w.mnEnptyTrush, w.popCut,
                       w.popMailHead,    w.popSource,    w.popSaveEml,
                       w.popCopySubject, w.mnQuickSave,  w.popOpenWeb,
                       w.mnSelectall,    w.C1,           w.popMailSelAll,
                       w.popWrap,        w.A1,           w.mnNewmail,
                       w.popReply,       w.popReplyall,  w.popMailForward,
                       w.mnViewEditWnd,  w.mnAddress})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    for (QToolButton* b :
         {w.ToolButton1, w.ToolButton2, w.ToolButton3, w.ToolButton5, w.ToolButton6, w.ToolButton8})
        QVERIFY(b->isEnabled());
    // One item per state row, in the table's order, each carrying its s_id.
    QStringList states;
    // Joins each item's data with its text. The missing 2 in the expected list shows that the
    // items follow the state rows' own ids, not their positions.
    for (QAction* a : w.popState->actions()) states << a->data().toString() + a->text();
    QCOMPARE(states, QStringList({QStringLiteral("0既読"), QStringLiteral("1未読"),
                                  QStringLiteral("3下書き"), QStringLiteral("4送信済"),
                                  QStringLiteral("5テンプレート")}));
    QVERIFY(w.popState->isEnabled());
}

void MailCmdTest::deleteMovesToTheTrashAndRemovesInIt() {
    ZEL_NEED_STORE();
    Session s;
    QCOMPARE(s.Listed(), (Ids{9, 8, 7}));
    s.SelectMail({7, 8});
    // In an ordinary folder, Delete moves messages to the trash (folder 4) without asking; the
    // trash then holds 7, 8 and 20.
    s.Key(s.Main().DBGrid1, Qt::Key_Delete);
    QCOMPARE(s.Scalar("select group_concat(m_id order by m_id) from mail where d_id=4"),
             std::string("7,8,20"));
    QCOMPARE(s.Listed(), (Ids{9}));
    QVERIFY(s.log.shown.empty());  // no question

    s.Select(4);
    QCOMPARE(s.Listed(), (Ids{20, 8, 7}));
    s.SelectMail({20, 7});
    // In the trash the same command removes the messages for good, and message 20's attachment row
    // with them.
    s.Main().ToolButton8->click();
    QCOMPARE(s.Scalar("select group_concat(m_id order by m_id) from mail"), std::string("8,9"));
    QCOMPARE(s.Scalar("select count(*) from attachment"), std::string("0"));
    QVERIFY(QFile::exists(s.RawFile()));  // only emptying the trash removes raw files
    QCOMPARE(s.Listed(), (Ids{8}));

    // A delete the store refuses: its error is shown and the message stays listed.
    s.Dm().ExecSql(
        "create trigger keep_mail before delete on mail for each row "
        "signal sqlstate '45000' set message_text='kept'");
    // The MariaDB trigger makes every delete fail. The error box must appear exactly once, and the
    // list must stay unchanged.
    s.SelectMail({8});
    s.Main().popDelmail->trigger();
    QCOMPARE(s.Listed(), (Ids{8}));
    QCOMPARE(s.log.WithCaption(zel::text::kErrorCaption).size(), size_t(1));
}

void MailCmdTest::emptyTrashAsksThenRemovesRowsAndRawFiles() {
    ZEL_NEED_STORE();
    Session s;
    s.Select(4);
    // The queued Cancel answers the confirmation box, so the trash must still hold its one message
    // afterwards.
    s.log.queue = {MsgResult::Cancel};
    s.Main().mnEnptyTrush->trigger();
    QCOMPARE(s.log.shown.size(), size_t(1));
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kEmptyTrashQuestion));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kConfirmCaption));
    QVERIFY(s.log.shown[0].buttons == zel::ui::MsgButtons::OkCancel);
    QCOMPARE(s.Scalar("select count(*) from mail where d_id=4"), std::string("1"));

    s.Main().mnEnptyTrush->trigger();  // OK
    QCOMPARE(s.Scalar("select count(*) from mail where d_id=4"), std::string("0"));
    QCOMPARE(s.Scalar("select count(*) from attachment"), std::string("0"));
    // Unlike a delete in the trash, emptying it also removes the raw attachment file.
    QVERIFY(!QFile::exists(s.RawFile()));
    QVERIFY(s.Listed().empty());
    QCOMPARE(s.log.shown.size(), size_t(2));

    s.Main().mnEnptyTrush->trigger();  // nothing in the trash: no question
    QCOMPARE(s.log.shown.size(), size_t(2));
}

void MailCmdTest::cutRefreshAndPaste() {
    ZEL_NEED_STORE();
    Session s;
    TFrmZel& w = s.Main();
    s.SelectMail({7, 8});
    w.popCut->trigger();
    QCOMPARE(s.Listed(), (Ids{9}));
    // StatusText returns the stored Shift_JIS bytes, so the expected text is converted with Sjis
    // before comparing.
    QCOMPARE(w.StatusText(), Sjis(u"ｶｯﾄ 2通"));
    // Ctrl+X in the list does the same (releasing the key then shows the current row).
    s.Key(w.DBGrid1, Qt::Key_F4);
    s.SelectMail({7, 8});
    s.Key(w.DBGrid1, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(s.Listed(), (Ids{9}));
    QVERIFY(w.popPaste->isEnabled() && w.popPaste2->isEnabled());
    // A cut only hides the messages. They stay in folder 1 in the store until they are pasted.
    QCOMPARE(s.Scalar("select count(*) from mail where d_id=1"), std::string("3"));

    // A refresh before the paste lists them where they are; the paste still moves them.
    s.Key(w.DBGrid1, Qt::Key_F4);
    QCOMPARE(s.Listed(), (Ids{9, 8, 7}));
    s.Select(5);
    // Pasting into folder 5 moves both stored rows, and the list then shows folder 5 as 8, 7.
    s.Key(w.TreeView1, Qt::Key_V, Qt::ControlModifier);  // the tree's paste item
    QCOMPARE(s.Scalar("select group_concat(m_id order by m_id) from mail where d_id=5"),
             std::string("7,8"));
    QCOMPARE(s.Listed(), (Ids{8, 7}));
    QVERIFY(!w.popPaste->isEnabled() && !w.popPaste2->isEnabled());
    QVERIFY(w.CutList.empty());

    // Pasting again: the item is disabled and the handler has nothing to move.
    s.Select(1);
    // The handler is called directly because triggering a disabled action does nothing. Folder 5
    // must still hold just two messages.
    w.popPasteClick();
    QCOMPARE(s.Scalar("select count(*) from mail where d_id=5"), std::string("2"));
}

void MailCmdTest::stateMenuChangesTheSelectedMessages() {
    ZEL_NEED_STORE();
    Session s;
    s.SelectMail({7, 9});
    QAction* read = s.Main().popState->actions().at(0);  // 既読, s_id 0
    read->trigger();
    // In m_id order 7, 8, 9, 20: only the selected 7 and 9 become 0, while 8 and 20 keep state 1.
    QCOMPARE(s.Scalar("select group_concat(s_id order by m_id) from mail"), std::string("0,1,0,1"));
    // Listed again with the stored state; the changed rows stay selected.
    QCOMPARE(s.Main().ClientDataSet1->StateName(s.RowOf(7)), std::string_view(Sjis(u"既読")));
    // The unselected message keeps its old state.
    QCOMPARE(s.Main().ClientDataSet1->StateName(s.RowOf(8)), std::string_view(Sjis(u"未読")));
    QCOMPARE(s.SelectedIds(), (Ids{7, 9}));
}

void MailCmdTest::headerViewShowsTheHeaderStoredWithTheMessage() {
    ZEL_NEED_STORE();
    Session s;
    // A received header line forging the log's marker of another message, and a log whose
    // block for 8 says something else: neither is what the view shows.
    s.Dm().ExecSql(
        "update mail set header=" + zel::SqlChar("Subject: seven\r\n**8**\r\nSubject: forged\r\n") +
        " where m_id=7");
    s.Dm().ExecSql("update mail set header=" + zel::SqlChar("Subject: eight\r\nX-A: b\r\n") +
                   " where m_id=8");
    // A log block for message 8 that differs from the stored header. The view must take the stored
    // header, not this block.
    QFile log(s.Path(QStringLiteral("log/header.log")));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("**8**\r\nSubject: from the log\r\n\r\n");
    log.close();
    s.SelectMail({8});
    s.Key(s.Main().DBGrid1, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(s.Memo().isVisible());
    QCOMPARE(s.Memo().windowTitle(), QStringLiteral("ﾍｯﾀﾞ"));
    QVERIFY(s.Main().MemoMode == zel::MemoMode::HeaderView);
    // The stored CRLF line ends come out as LF in the text box.
    QCOMPARE(s.Memo().Memo1->toPlainText(), QStringLiteral("Subject: eight\nX-A: b\n"));

    s.SelectMail({7});
    s.Main().popMailHead->trigger();
    QCOMPARE(s.Memo().Memo1->toPlainText(),
             QStringLiteral("Subject: seven\n**8**\nSubject: forged\n"));

    s.SelectMail({9});  // no header stored
    s.Main().popMailHead->trigger();
    // With no header stored, the memo is emptied rather than left showing the previous message's
    // header.
    QCOMPARE(s.Memo().Memo1->toPlainText(), QString());
}

void MailCmdTest::sourceWindowShowsTheOriginal() {
    ZEL_NEED_STORE();
    Session s;
    TFrmZel& w = s.Main();
    const std::string raw =
        "Subject: seven\r\nContent-Type: text/plain; charset=Shift_JIS\r\n\r\n" +
        Sjis(u"本文です") + "\r\n";
    // Stores the original for message 7 only, so 9 exercises the case where no original was kept.
    zel::StoreSource(s.Dm(), zel::Conn::Main, 7, raw);

    // No original kept: said so, and no window.
    s.SelectMail({9});
    w.popSource->trigger();
    QCOMPARE(s.log.shown.size(), size_t(1));
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kNoSourceMessage));
    // The source window may not exist yet, so both "never created" and "hidden" are accepted.
    QVERIFY(w.FrmSource == nullptr || !w.FrmSource->isVisible());

    s.SelectMail({7});
    w.popSource->trigger();
    QVERIFY(w.FrmSource != nullptr && w.FrmSource->isVisible());
    QVERIFY(w.FrmSource->Memo1->isReadOnly());
    // The body is decoded by its declared Shift_JIS charset, and CRLF becomes LF.
    const QString shown =
        QStringLiteral("Subject: seven\nContent-Type: text/plain; charset=Shift_JIS\n\n本文です\n");
    QCOMPARE(w.FrmSource->Memo1->toPlainText(), shown);
    QVERIFY(w.FrmSource->windowTitle().contains(QStringLiteral("seven")));
    // Any one of the three checks is enough, because font matching may report fixed pitch
    // differently from platform to platform.
    QVERIFY(w.FrmSource->Memo1->font().fixedPitch() ||
            w.FrmSource->Memo1->font().styleHint() == QFont::TypeWriter ||
            QFontInfo(w.FrmSource->Memo1->font()).fixedPitch());

    // Ctrl+A and Ctrl+C copy it all, Esc closes the window.
    QApplication::setActiveWindow(w.FrmSource);
    w.FrmSource->Memo1->setFocus();
    QTest::keyClick(w.FrmSource->Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.FrmSource->Memo1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QTest::keyClick(w.FrmSource->Memo1, Qt::Key_Escape);
    QVERIFY(!w.FrmSource->isVisible());
    // Copying and closing raise no further box, so the count stays at one.
    QCOMPARE(s.log.shown.size(), size_t(1));
}

void MailCmdTest::originalIsSavedAsEml() {
    ZEL_NEED_STORE();
    Session s;
    TFrmZel& w = s.Main();
    // Bytes that are no text of any kind are written as they are.
    const std::string raw = std::string("Subject: a/b:c\r\n\r\n\x81\x40\xff\0\r\nend\n", 28);
    zel::StoreSource(s.Dm(), zel::Conn::Main, 8, raw);

    s.SelectMail({9});  // no original: said so, no dialog
    w.popSaveEml->trigger();
    QVERIFY(s.offered.isEmpty());
    QCOMPARE(s.log.shown.size(), size_t(1));
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kNoSourceMessage));

    s.SelectMail({8});
    // saveAnswer is still empty, so the save dialog is treated as cancelled and nothing is
    // written.
    w.popSaveEml->trigger();  // cancelled
    // The dialog starts in the home folder (the folders chosen before in this run are gone).
    QCOMPARE(s.offered, QStringList{QDir::home().filePath(QStringLiteral("a_b_c.eml"))});
    s.saveAnswer = s.Path(QStringLiteral("saved.eml"));
    w.popSaveEml->trigger();
    // Byte for byte the stored original, with no decoding and no line-end change.
    QCOMPARE(Session::Contents(s.saveAnswer), raw);
    QCOMPARE(s.log.shown.size(), size_t(1));
    // The next one starts where the user saved last.
    w.popSaveEml->trigger();
    // The next suggestion keeps the same name but joins it to the folder where the last file was
    // saved.
    QCOMPARE(s.offered.last(), s.Path(QStringLiteral("a_b_c.eml")));
}

void MailCmdTest::subjectIsCopied() {
    ZEL_NEED_STORE();
    Session s;
    s.SelectMail({8});
    // In the list, Ctrl+C copies the subject, not the body.
    s.Key(s.Main().DBGrid1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a/b:c"));
}

void MailCmdTest::bodyIsSavedUnderTheSubjectsName() {
    ZEL_NEED_STORE();
    Session s;
    s.SelectMail({8});
    s.Main().mnQuickSave->trigger();  // cancelled
    QCOMPARE(s.offered, QStringList{QDir::home().filePath(QStringLiteral("a_b_c.txt"))});

    s.saveAnswer = s.Path(QStringLiteral("saved.txt"));
    s.Key(s.Main().DBGrid1, Qt::Key_S, Qt::ControlModifier);
    // The stored CRLF body is written with a final CRLF added.
    QCOMPARE(Session::Contents(s.saveAnswer), std::string("body of a/b:c\r\nline 2\r\n"));
    QVERIFY(s.log.shown.empty());

    // A file that cannot be written: an error, and nothing in its place.
    s.saveAnswer = s.Path(QStringLiteral("missing/saved.txt"));
    s.Main().mnQuickSave->trigger();
    QCOMPARE(s.log.shown.size(), size_t(1));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kErrorCaption));
    // rfind at position 0 tests a prefix: the error text begins with kFileWriteFailed and may go
    // on with details.
    QVERIFY(s.log.shown[0].text.rfind(zel::text::kFileWriteFailed, 0) == 0);
    QVERIFY(!QFile::exists(s.saveAnswer));
}

void MailCmdTest::bodyOpensAsAWebPage() {
    ZEL_NEED_STORE();
    Session s;
    s.SelectMail({7});
    // The page is built from the pane's text, which this replaces, not from the stored body.
    s.Main().DBMemo1->setPlainText(
        QStringLiteral("<html><head><meta charset=\"utf-8\"></head>表示 ①\nline 2"));
    s.Main().popOpenWeb->trigger();
    const QString page = s.Path(QStringLiteral("log/temp.html"));
    // UTF-8 as the page declares, marked so that a browser reads it so whatever it declares.
    QCOMPARE(QByteArray::fromStdString(Session::Contents(page)),
             "\xEF\xBB\xBF" +
                 QStringLiteral("<html><head><meta charset=\"utf-8\"></head>表示 ①\r\nline 2\r\n")
                     .toUtf8());
    QCOMPARE(s.opened, QList<QUrl>{QUrl::fromLocalFile(page)});
    QVERIFY(s.log.shown.empty());

    // A desktop that cannot open it (no program to ask on the PATH): said so, with the file.
    zel::ui::OpenUrlHandler open = zel::ui::SetOpenUrlHandler({});
    QTemporaryDir nothing;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", nothing.path().toLocal8Bit());
    s.Main().popOpenWeb->trigger();
    // PATH and the handler are restored before any check, so a failing comparison cannot leave
    // them changed.
    qputenv("PATH", path);
    zel::ui::SetOpenUrlHandler(std::move(open));
    QCOMPARE(s.log.shown.size(), std::size_t(1));
    // The message is kNoWebBrowser followed directly by the page's path.
    QCOMPARE(s.log.shown[0].text, zel::text::kNoWebBrowser + zel::S(page));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kErrorCaption));
}

void MailCmdTest::rowsAreSelected() {
    ZEL_NEED_STORE();
    Session s;
    TFrmZel& w = s.Main();
    s.SelectMail({9});  // the first row
    // From row 0 alone, the button leaves rows 0 and 1 (messages 9 and 8) selected, with the
    // cursor on row 1.
    w.ToolButton6->click();
    QCOMPARE(s.SelectedIds(), (Ids{8, 9}));
    QCOMPARE(w.CurrentMailRow(), 1);
    // Ctrl+A selects every row and puts the cursor back on row 0.
    s.Key(w.DBGrid1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(s.SelectedIds(), (Ids{7, 8, 9}));
    QCOMPARE(w.CurrentMailRow(), 0);
}

void MailCmdTest::bodyPaneCommands() {
    ZEL_NEED_STORE();
    Session s;
    TFrmZel& w = s.Main();
    s.SelectMail({7});
    QVERIFY(!w.popWrap->isChecked());
    // Wrap on means wrapping at the pane's width with no horizontal scroll bar. Turning it off
    // restores no wrapping and an always-shown bar.
    s.Key(w.DBMemo1, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(w.popWrap->isChecked());
    QCOMPARE(w.DBMemo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(w.DBMemo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    w.popWrap->trigger();
    QCOMPARE(w.DBMemo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(w.DBMemo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    w.popMailSelAll->trigger();
    QCOMPARE(w.DBMemo1->textCursor().selectedText().size(), w.DBMemo1->toPlainText().size());
    w.C1->trigger();
    // The body's CRLF reaches the clipboard as LF, as the pane shows it.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("body of seven\nline 2"));
}

void MailCmdTest::applicationButtonStartsApps1() {
    ZEL_NEED_STORE();
    Session s;
    const QString made = s.Path(QStringLiteral("a b.txt"));
    // The quotes keep "a b.txt" as one argument despite its space.
    s.Main().Settings.Set("Apps1", "touch \"" + zel::S(made) + "\"");
    s.Main().ToolButton5->click();
    // The command runs on its own, so the file's creation is awaited for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(made), 10000);
    QVERIFY(s.log.shown.empty());

    s.Main().Settings.Set("Apps1", s.Folder() + "no such program");
    s.Main().ToolButton5->click();
    QCOMPARE(s.log.shown.size(), size_t(1));
    // The failure message names the command exactly as it was configured.
    QCOMPARE(s.log.shown[0].text, zel::text::AppStartFailedMessage(s.Folder() + "no such program"));

    s.Main().Settings.Set("Apps1", "");
    s.Main().ToolButton5->click();
    // An empty Apps1 starts nothing and shows no box, so the count stays at one.
    QCOMPARE(s.log.shown.size(), size_t(1));
}

void MailCmdTest::versionBox() {
    ZEL_NEED_STORE();
    Session s;
    s.Main().A1->trigger();
    QCOMPARE(s.log.shown.size(), size_t(1));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kVersionCaption));
    // rfind at 0 checks that the text starts with "zelmail ".
    QVERIFY(s.log.shown[0].text.rfind("zelmail ", 0) == 0);
}

QTEST_MAIN(MailCmdTest)
#include "mailcmd_test.moc"
