// The message editor window against the private MariaDB: its menus, the tab model (captions,
// switching with the view state, closing with its question, closing all at exit), saving
// drafts, the modified mark, the 64-tab limit, Ctrl+R, dropped attachments, find and replace,
// and texts that must come back byte for byte. Every message box is answered through the
// seam; the cases that need a store skip without ZEL_TEST_DB_SOCKET.

#include "ui/editor/frmmeg1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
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
#include "core/texts.h"
#include "ui/address/frmaddress.h"
#include "ui/main/foldertree.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/notices/frmnew.h"
#include "ui/notices/frmpopup.h"
#include "ui/settings/frmmemo.h"

namespace {

using Lines = std::vector<std::string>;
using Paths = std::vector<std::string>;
using zeltest::Scalar;
using zeltest::Sjis;
using Answer = TFrmMeg1::ReplaceAnswer;

// A program over zel.ini holding iniLines and a fresh store (inittbl.sql).
class Session : public zeltest::ProgramSession {
  public:
    explicit Session(const Lines& iniLines = {}) : ProgramSession(kStore | kWorkFolders) {
        Start(iniLines);
    }

    TFrmMeg1& Ed() { return *::FrmMeg1; }
    std::string Sql(const std::string& sql) { return Scalar(sql); }
    // A stored message of state s in folder d; its id.
    long long Store(int d, int s, const std::string& subject, const std::string& body = "b",
                    const std::string& from = "from@x") {
        const long long id = std::stoll(Sql("select coalesce(max(m_id),0)+1 from mail"));
        Dm().ExecParams(
            zel::Conn::Main,
            "insert into mail (m_id,d_id,s_id,subject,body,mailfrom,recipients,cc) "
            "values (" +
                std::to_string(id) + "," + std::to_string(d) + "," + std::to_string(s) +
                ",CONVERT(? USING sjis),CONVERT(? USING sjis)," +
                "CONVERT(? USING sjis),'to@x','')",
            {std::string_view(subject), std::string_view(body), std::string_view(from)});
        return id;
    }
    void Activate() {
        Ed().show();
        QApplication::setActiveWindow(&Ed());
        QVERIFY(QTest::qWaitForWindowActive(&Ed()));
    }
    QStringList Captions() {
        QStringList c;
        for (int i = 0; i < Ed().TabControl1->count(); ++i) c << Ed().TabControl1->tabText(i);
        return c;
    }
    QStringList AttachmentItems() {
        QStringList c;
        // The files only: a draft's menu ends with a separator and the item that adds files.
        for (QAction* a : Ed().mnAttachment->actions())
            if (!a->isSeparator() && a->data().toLongLong() != 0) c << a->text();
        return c;
    }
    void SetBody(const QString& text) { Ed().Memo1->setPlainText(text); }
    void Select(int from, int to) {
        QTextCursor c = Ed().Memo1->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        Ed().Memo1->setTextCursor(c);
    }
};

QStringList L(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts) list << QString::fromUtf8(t);
    return list;
}

QStringList MenuItems(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char('|') +
                                         a->shortcut().toString(QKeySequence::PortableText));
    return items;
}

}  // namespace

class FrmMeg1Test : public QObject {
    Q_OBJECT
  private slots:
    void windowHasItsFieldsAndMenus();
    void newTabsAreNumbered();
    void switchingKeepsEachTabsTextsAndView();
    void textsComeBackByteForByte();
    void saveMovesADraftAndCopiesASentMessage();
    void closingAChangedTabAsks_data();
    void closingAChangedTabAsks();
    void closeAllTabsKeepsWorkWhoseSaveFails();
    void headerFieldsAloneMarkTheTab_data();
    void headerFieldsAloneMarkTheTab();
    void loadsDoNotMarkTheTab();
    void sixtyFourTabsAreTheLimit();
    void ctrlRRepliesOrReplaces();
    void droppedFilesBecomeAttachments();
    void findStartsAtTheCaret();
    void replaceAllCountsEveryVisitedMatch();
    void textFileTabsOpenAndSave();
    void templatesBoilerplateAndSignature();
    void mainWindowCommandsOpenTheEditor();
    void addressButtonsAppendThePickedAddresses();
    void lookIsReadAndSaved();
    void forwardTakesTheFilesAndNamesTheMissingOnes();
    void repliesCarryTheirThreading();
};

void FrmMeg1Test::windowHasItsFieldsAndMenus() {
    ZEL_NEED_STORE();
    Session s({"Sender=a@x|b@x"});
    TFrmMeg1& e = s.Ed();
    QCOMPARE(e.windowTitle(), QStringLiteral("zelmeg"));
    QVERIFY(!e.isVisible());
    QCOMPARE(e.Button1->text(), QStringLiteral("宛先(&T)"));
    QCOMPARE(e.Button2->text(), QStringLiteral("CC(&C)"));
    QCOMPARE(e.Button3->text(), QStringLiteral("BCC(&B)"));
    QVERIFY(e.EdtFrom->isEditable());
    QCOMPARE(e.EdtFrom->count(), 2);
    QCOMPARE(e.EdtFrom->itemText(1), QStringLiteral("b@x"));

    const QList<QAction*> menus = e.menuBar()->actions();
    QStringList top;
    for (QAction* a : menus) top << a->text();
    QCOMPARE(top, L({"ﾌｧｲﾙ(&F)", "編集(&E)", "挿入(&I)", "表示(&V)", "添付(&T)", "0:0", ""}));
    QCOMPARE(MenuItems(e.mnFile),
             L({"新規(&N)|Ctrl+N", "開く(&O)|F3", "-", "送信|F10", "送信(hikyak)|Shift+F10",
                "保存(&S)|F2", "ﾌｧｲﾙに保存(&A)|Ctrl+S", "-", "返信(&R)\tCtrl+R|", "全員に返信(&Z)|",
                "転送(&T)|", "-", "閉じる(&C)|Alt+F3", "ｳｨﾝﾄﾞｳを閉じる(&X)|Esc"}));
    QCOMPARE(MenuItems(e.mnEdit),
             L({"新規ﾍﾟｰｽﾄ|Ctrl+P", "全て選択(&A)|Ctrl+A", "-", "検索(&F)|Alt+S",
                "次を検索(&N)|Ctrl+L", "置換(&R)\tCtrl+R|"}));
    QCOMPARE(MenuItems(e.mnView),
             L({"次のﾌｧｲﾙ|F6", "前のﾌｧｲﾙ|Shift+F6", "最大化|F5", "折返し|Ctrl+W", "文字と色|", "-",
                "ﾒｰﾙｳｨﾝﾄﾞｳ|Alt+Q", "<#SQL#> 変数のﾃｽﾄ|"}));
    QCOMPARE(e.CtrlR->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QVERIFY(!e.mnSend->isEnabled());
    QVERIFY(!e.mnSendHikyak->isEnabled());
    QVERIFY(!e.mnAttachment->isEnabled());

    // The main window's new-mail command opens a tab and shows the editor.
    s.Main().mnNewmail->trigger();
    QVERIFY(e.isVisible());
    QCOMPARE(s.Captions(), L({"New0"}));
    QCOMPARE(e.EdtFrom->currentText(), QStringLiteral("a@x"));
    QVERIFY(e.mnSendHikyak->isVisible());
    QCOMPARE(e.menuCol->text(), QStringLiteral("1:1"));
    s.SetBody(QStringLiteral("ab\nｱ漢c"));
    s.Select(6, 6);
    QCOMPARE(e.menuCol->text(), QStringLiteral("2:5"));  // the column counts bytes
    // Esc hides the window and keeps the tabs.
    e.CloseWindowClick();
    QVERIFY(!e.isVisible());
    QCOMPARE(e.Tabs.Count(), 1);
}

void FrmMeg1Test::newTabsAreNumbered() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();
    QCOMPARE(s.Captions(), L({"New0"}));
    QCOMPARE(s.Sql("select concat(d_id,',',s_id) from mail where m_id=" +
                   std::to_string(e.Tabs[0].messageId)),
             std::string("0,3"));
    e.New1Click();
    // The first tab's subject becomes its caption when the user leaves it.
    e.SwitchTab(0, true);
    e.EdtSubject->setText(QStringLiteral("New3"));
    e.SwitchTab(1, true);
    QCOMPARE(s.Captions(), L({"New3", "New1"}));
    e.New1Click();
    QCOMPARE(s.Captions(), L({"New3", "New1", "New2"}));
    // The shown tab's caption follows its subject only when the tab is left, so a new tab
    // opened from it still counts the old caption.
    e.EdtSubject->setText(QStringLiteral("Newsletter about a rather long thing"));
    e.New1Click();
    QCOMPARE(s.Captions(), L({"New3", "New1", "Newsletter about", "New3"}));
    e.EdtSubject->setText(QStringLiteral("Newsletter 2"));
    e.PrevFileClick();
    e.New1Click();
    QCOMPARE(s.Captions(), L({"New3", "New1", "Newsletter about", "Newsletter 2", "New2"}));
    // An empty subject leaves the caption as it was.
    e.SwitchTab(2, true);
    e.EdtSubject->clear();
    e.SwitchTab(3, true);
    QCOMPARE(s.Captions()[2], QStringLiteral("Newsletter about"));
}

void FrmMeg1Test::switchingKeepsEachTabsTextsAndView() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();
    e.EdtTo->setText(QStringLiteral("one@x"));
    e.EdtSubject->setText(QStringLiteral("first"));
    QString longBody;
    for (int i = 0; i < 200; ++i) longBody += QStringLiteral("line %1\n").arg(i);
    s.SetBody(longBody);
    s.Select(20, 25);
    e.show();
    e.Memo1->verticalScrollBar()->setValue(50);
    const int firstLine = e.Memo1->verticalScrollBar()->value();
    e.New1Click();
    QCOMPARE(e.EdtTo->text(), QString());
    QCOMPARE(e.Memo1->toPlainText(), QString());
    e.EdtCc->setText(QStringLiteral("two@x"));
    s.SetBody(QStringLiteral("second body"));

    e.PrevFileClick();  // F6 / Shift+F6 wrap round
    QCOMPARE(e.CurrentTab, 0);
    QCOMPARE(e.EdtTo->text(), QStringLiteral("one@x"));
    QCOMPARE(e.EdtCc->text(), QString());
    QCOMPARE(e.Memo1->toPlainText(), longBody);
    QCOMPARE(e.Memo1->textCursor().selectionStart(), 20);
    QCOMPARE(e.Memo1->textCursor().selectionEnd(), 25);
    QCOMPARE(e.Memo1->verticalScrollBar()->value(), firstLine);
    QCOMPARE(e.Tabs[0].viewState.size(), 21u);
    e.NextFileClick();
    QCOMPARE(e.CurrentTab, 1);
    QCOMPARE(e.EdtCc->text(), QStringLiteral("two@x"));
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("second body"));
    e.NextFileClick();
    QCOMPARE(e.CurrentTab, 0);

    // Dragging the shown tab onto the last one moves its record along.
    QTabBar* bar = e.TabControl1;
    QTRY_VERIFY(!bar->tabRect(1).isEmpty());
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTest::mouseMove(bar, bar->tabRect(1).center());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(e.CurrentTab, 1);
    QCOMPARE(s.Captions(), L({"New1", "first"}));
    e.SwitchTab(0, true);
    QCOMPARE(e.EdtCc->text(), QStringLiteral("two@x"));

    // The right button shows the tab under the pointer before its menu opens.
    QTRY_VERIFY(!e.TabControl1->tabRect(1).isEmpty());
    QTest::mousePress(e.TabControl1, Qt::RightButton, {}, e.TabControl1->tabRect(1).center());
    QCOMPARE(e.CurrentTab, 1);
    QCOMPARE(e.EdtTo->text(), QStringLiteral("one@x"));
    QVERIFY(e.PopupMenu1->isVisible());
    e.PopupMenu1->hide();
}

void FrmMeg1Test::textsComeBackByteForByte() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    // Code page 932 extras, an IBM kanji, half-width katakana and 0x5C trail bytes.
    const std::string subject = Sjis(u"①㈱髙ｱｲｳ表ソ");
    const std::string to = Sjis(u"髙橋 <t@x>");
    const std::string body = Sjis(u"本文①\r\n㈱ﾃｽﾄ\r\n\r\n髙\\表") + "\r\n";
    e.New1Click();
    e.EdtSubject->setText(zel::Q(subject));
    e.EdtTo->setText(zel::Q(to));
    e.LoadBody(body);
    QCOMPARE(e.BodyText(), body);
    e.New1Click();
    e.SwitchTab(0, true);
    QCOMPARE(zel::S(e.EdtSubject->text()), subject);
    QCOMPARE(e.BodyText(), body);
    QVERIFY(e.StoreDraft(3, 3));
    const long long id = e.Tabs[0].messageId;
    QCOMPARE(s.Sql("select hex(subject) from mail where m_id=" + std::to_string(id)),
             QByteArray::fromStdString(subject).toHex().toUpper().toStdString());
    QCOMPARE(s.Sql("select hex(body) from mail where m_id=" + std::to_string(id)),
             QByteArray::fromStdString(body).toHex().toUpper().toStdString());
    QVERIFY(e.OpenStoredMessage(id));
    QCOMPARE(zel::S(e.EdtSubject->text()), subject);
    QCOMPARE(zel::S(e.EdtTo->text()), to);
    QCOMPARE(e.BodyText(), body);
    QCOMPARE(s.Captions()[2], zel::Q(zel::compose::SubjectCaption(subject)));
}

void FrmMeg1Test::saveMovesADraftAndCopiesASentMessage() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();
    QTest::keyClicks(e.Memo1, QStringLiteral("hello"));
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
    const std::string draft = std::to_string(e.Tabs[0].messageId);
    e.Save1->trigger();
    QCOMPARE(s.Sql("select concat(d_id,',',s_id,',',body) from mail where m_id=" + draft),
             std::string("3,3,hello"));
    QCOMPARE(e.menuModify->text(), QString());
    QVERIFY(!e.Tabs[0].modified);

    // A sent message opens editable; saving it stores a new draft and keeps the mark.
    const long long sent = s.Store(2, 4, "sent one");
    QVERIFY(e.OpenStoredMessage(sent));
    QVERIFY(e.Save1->isEnabled());
    QTest::keyClicks(e.Memo1, QStringLiteral("x"));
    e.Save1->trigger();
    const long long copy = e.Tabs[1].messageId;
    QVERIFY(copy != sent);
    QCOMPARE(
        s.Sql("select concat(d_id,',',s_id,',',body) from mail where m_id=" + std::to_string(copy)),
        std::string("3,3,xb"));
    QCOMPARE(
        s.Sql("select concat(d_id,',',s_id,',',body) from mail where m_id=" + std::to_string(sent)),
        std::string("2,4,b"));
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
    QVERIFY(s.log.shown.empty());
}

void FrmMeg1Test::closingAChangedTabAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("folder");
    QTest::newRow("yes saves") << int(zel::ui::MsgResult::Yes) << true << "3";
    QTest::newRow("no closes") << int(zel::ui::MsgResult::No) << true << "0";
    QTest::newRow("cancel keeps") << int(zel::ui::MsgResult::Cancel) << false << "0";
}

void FrmMeg1Test::closingAChangedTabAsks() {
    ZEL_NEED_STORE();
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QString, folder);
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();
    e.EdtSubject->setText(QStringLiteral("subj"));
    QTest::keyClicks(e.Memo1, QStringLiteral("typed"));
    const std::string id = std::to_string(e.Tabs[0].messageId);
    s.log.queue = {zel::ui::MsgResult(answer)};
    QCOMPARE(e.CloseTab(), !closed ? false : true);
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, std::string("subj") + zel::text::kSaveQuestionTail);
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kConfirmCaption));
    QCOMPARE(s.log.shown[0].buttons, zel::ui::MsgButtons::YesNoCancel);
    QCOMPARE(e.Tabs.Count(), closed ? 0 : 1);
    QCOMPARE(s.Sql("select d_id from mail where m_id=" + id), folder.toStdString());

    // An unchanged draft and a changed read-only tab close without a question.
    s.log.shown.clear();
    e.New1Click();
    QVERIFY(e.CloseTab());
    QVERIFY(e.OpenStoredMessage(s.Store(1, 1, "received")));
    QTest::keyClicks(e.Memo1, QStringLiteral("z"));
    QVERIFY(e.CloseTab());
    QVERIFY(s.log.shown.empty());
}

void FrmMeg1Test::closeAllTabsKeepsWorkWhoseSaveFails() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();  // left unchanged: closes without a question, its row goes at the end
    e.New1Click();
    QTest::keyClicks(e.Memo1, QStringLiteral("precious"));
    const std::string lost = std::to_string(e.Tabs[1].messageId);
    s.Dm().ExecSql("delete from mail where m_id=" + lost);  // the save cannot find its row
    s.log.queue = {zel::ui::MsgResult::Yes};
    QVERIFY(!e.CloseAllTabs());  // the shown tab is closed first, and it refuses
    QCOMPARE(e.Tabs.Count(), 2);
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("precious"));
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
    QCOMPARE(s.log.WithCaption(zel::text::kErrorCaption).size(), 1u);
    // The main window stays open too.
    s.log.queue = {zel::ui::MsgResult::Yes};
    QVERIFY(!s.Main().close());

    // Answered No this time: everything closes and the rows of folder 0 are gone.
    const long long kept = s.Store(3, 3, "saved before");
    s.log.queue = {zel::ui::MsgResult::No};
    QVERIFY(e.CloseAllTabs());
    QCOMPARE(e.Tabs.Count(), 0);
    QCOMPARE(s.Sql("select count(*) from mail where d_id=0"), std::string("0"));
    QCOMPARE(s.Sql("select count(*) from mail where m_id=" + std::to_string(kept)),
             std::string("1"));
}

void FrmMeg1Test::headerFieldsAloneMarkTheTab_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("question");
    const QByteArray untitled = QByteArray(zel::text::kUntitled) + zel::text::kSaveQuestionTail;
    QTest::newRow("to") << "EdtTo" << untitled;
    QTest::newRow("cc") << "EdtCc" << untitled;
    QTest::newRow("subject") << "EdtSubject" << QByteArray("x") + zel::text::kSaveQuestionTail;
}

void FrmMeg1Test::headerFieldsAloneMarkTheTab() {
    ZEL_NEED_STORE();
    QFETCH(QString, field);
    QFETCH(QByteArray, question);
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();
    QTest::keyClicks(e.findChild<QLineEdit*>(field), QStringLiteral("x"));
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
    // Asked also when the store cannot be reached as the main window closes; Cancel keeps
    // the window and the tab.
    s.Dm().Disconnect();
    s.log.queue = {zel::ui::MsgResult::Cancel};
    QVERIFY(!s.Main().close());
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(QByteArray::fromStdString(s.log.shown[0].text), question);
    QCOMPARE(e.Tabs.Count(), 1);
    // Yes cannot save without the store: said so, and the tab stays.
    s.log.queue = {zel::ui::MsgResult::Yes};
    QVERIFY(!s.Main().close());
    QCOMPARE(s.log.WithCaption(zel::text::kErrorCaption).size(), 1u);
    QCOMPARE(e.Tabs.Count(), 1);
}

void FrmMeg1Test::loadsDoNotMarkTheTab() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    const long long draft = s.Store(3, 3, "draft", "stored body");
    QVERIFY(e.OpenStoredMessage(draft));
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("stored body"));
    e.New1Click();
    e.SwitchTab(0, true);
    QVERIFY(!e.Tabs[0].modified);
    QVERIFY(!e.Tabs[1].modified);
    QCOMPARE(e.menuModify->text(), QString());
    // Header fields never mark; the first change of the body does.
    e.EdtTo->setText(QStringLiteral("x@y"));
    e.EdtSubject->setText(QStringLiteral("changed"));
    QCOMPARE(e.menuModify->text(), QString());
    QTest::keyClick(e.Memo1, Qt::Key_Backspace);
    QCOMPARE(e.menuModify->text(), QString());  // nothing before the caret to remove
    QTest::keyClick(e.Memo1, Qt::Key_Delete);
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
    QVERIFY(e.Tabs[0].modified);
    e.NextFileClick();
    QCOMPARE(e.menuModify->text(), QString());
    e.PrevFileClick();
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));

    // Paste as new marks its tab at once.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    e.PasteNewClick();
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("pasted"));
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
}

void FrmMeg1Test::sixtyFourTabsAreTheLimit() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    const long long stored = s.Store(1, 1, "received");
    for (int i = 0; i < zel::compose::kMaxTabs; ++i) e.New1Click();
    QCOMPARE(e.Tabs.Count(), 64);
    const std::string rows = s.Sql("select count(*) from mail");
    e.New1Click();
    e.PasteNewClick();
    QCOMPARE(e.Tabs.Count(), 64);
    QVERIFY(s.log.shown.empty());  // these say nothing
    QVERIFY(!e.OpenStoredMessage(stored));
    QVERIFY(!e.StartReply(stored, false, false));
    QCOMPARE(e.Tabs.Count(), 64);
    QCOMPARE(s.Sql("select count(*) from mail"), rows);
    QCOMPARE(s.log.WithCaption(zel::text::kErrorCaption).size(), 2u);
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kEditorFull));
}

void FrmMeg1Test::ctrlRRepliesOrReplaces() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    const long long received = s.Store(1, 1, "question", "line", "sender@x");
    QVERIFY(e.OpenStoredMessage(received));
    s.Activate();
    QVERIFY(e.mnReply->isEnabled());
    QVERIFY(!e.Replace1->isEnabled());
    QTest::keyClick(&e, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(e.Tabs.Count(), 2);
    QCOMPARE(e.EdtSubject->text(), QStringLiteral("Re: question"));
    QCOMPARE(e.EdtTo->text(), QStringLiteral("sender@x"));
    QVERIFY(!e.Tabs[1].modified);
    QVERIFY(!e.ReplaceDialog1->isVisible());
    // On the new draft the same key opens the replace dialog.
    QVERIFY(!e.mnReply->isEnabled());
    QTest::keyClick(&e, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(e.Tabs.Count(), 2);
    QVERIFY(e.ReplaceDialog1->isVisible());
}

void FrmMeg1Test::droppedFilesBecomeAttachments() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    QTemporaryDir files;
    const QString a = files.filePath(QStringLiteral("a.txt"));
    const QString b = files.filePath(QStringLiteral("sub/a.txt"));
    const QString c = files.filePath(QStringLiteral("c.pdf"));
    QDir(files.path()).mkpath(QStringLiteral("sub"));
    for (const QString& p : {a, b, c}) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    e.New1Click();
    // Two files and a folder, through a real drop on the body.
    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(a), QUrl::fromLocalFile(files.path()), QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(e.Memo1->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(e.Memo1->viewport(), &drop);
    QCOMPARE(s.AttachmentItems(), L({"a.txt", "a.txt"}));
    QVERIFY(e.mnAttachment->isEnabled());
    QCOMPARE(e.Memo1->toPlainText(), QString());
    e.AcceptDroppedFiles({c});
    QCOMPARE(e.Tabs[0].attachments, (Paths{zel::S(a), zel::S(b), zel::S(c)}));

    // A name Shift_JIS cannot hold would name another file later: it is refused.
    const QString foreign = files.filePath(QStringLiteral("\uD55C.txt"));
    {
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    e.AcceptDroppedFiles({foreign});
    QCOMPARE(s.log.shown.size(), 1u);
    QVERIFY(s.log.shown[0].text.rfind(zel::text::kPathNotSjis, 0) == 0);
    QCOMPARE(s.AttachmentItems(), L({"a.txt", "a.txt", "c.pdf"}));
    s.log.shown.clear();

    // Taking off the second of three asks; Cancel keeps it, OK removes it.
    s.log.queue = {zel::ui::MsgResult::Cancel, zel::ui::MsgResult::Ok};
    e.AttachmentItemClick(e.mnAttachment->actions()[1], false);
    QCOMPARE(e.Tabs[0].attachments.size(), 3u);
    e.AttachmentItemClick(e.mnAttachment->actions()[1], false);
    QCOMPARE(s.log.shown[1].text, std::string("a.txt") + zel::text::kDetachQuestionTail);
    QCOMPARE(s.log.shown[1].caption, std::string(zel::text::kAttachmentCaption));
    QCOMPARE(e.Tabs[0].attachments, (Paths{zel::S(a), zel::S(c)}));
    QCOMPARE(s.AttachmentItems(), L({"a.txt", "c.pdf"}));
    // The list belongs to its tab; a draft without files still offers to add some, through
    // the open dialog (here answered by the test).
    e.New1Click();
    QVERIFY(e.mnAttachment->isEnabled());
    QCOMPARE(s.AttachmentItems(), QStringList());
    QStringList chosen;
    e.AskAttachFiles = [&] { return chosen; };
    QAction* add = e.mnAttachment->actions().constLast();
    QCOMPARE(add->text(), QStringLiteral("ﾌｧｲﾙを添付..."));
    e.AttachmentItemClick(add, false);  // cancelled: nothing
    QCOMPARE(s.AttachmentItems(), QStringList());
    chosen = {c};
    e.AttachmentItemClick(add, false);
    QCOMPARE(s.AttachmentItems(), L({"c.pdf"}));
    QCOMPARE(e.Tabs[1].attachments, (Paths{zel::S(c)}));
    e.PrevFileClick();
    QCOMPARE(s.AttachmentItems(), L({"a.txt", "c.pdf"}));

    // A received message refuses files and lists its stored attachments.
    const long long received = s.Store(1, 1, "with file");
    s.Dm().ExecSql("insert into attachment (m_id,filename,rowfile) values (" +
                   std::to_string(received) + ",'stored.bin',1)");
    QVERIFY(e.OpenStoredMessage(received));
    QCOMPARE(s.AttachmentItems(), L({"stored.bin"}));
    s.log.shown.clear();
    e.AcceptDroppedFiles({a});
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kReadOnlyRefusal));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kErrorCaption));
    QVERIFY(e.Tabs[2].attachments.empty());
    QCOMPARE(s.AttachmentItems(), L({"stored.bin"}));
    QCOMPARE(e.mnAttachment->actions().size(), 1);  // nothing to add files with
}

void FrmMeg1Test::findStartsAtTheCaret() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();
    s.SetBody(QStringLiteral("Apple apple APPLE"));
    s.Select(3, 3);
    const struct {
        QString text;
        bool matchCase;
        int from, selStart;  // -1: not found
    } cases[] = {
        {QStringLiteral("apple"), false, 3, 6},
        {QStringLiteral("apple"), true, 3, 6},
        {QStringLiteral("APPLE"), true, 0, 12},
        {QStringLiteral("Apple"), true, 1, -1},  // the only one lies before the caret
        {QStringLiteral("apple"), false, 13, -1},
    };
    for (const auto& c : cases) {
        s.Select(c.from, c.from);
        const bool found = e.FindInBody(c.text, c.matchCase);
        QCOMPARE(found, c.selStart >= 0);
        if (found) QCOMPARE(e.Memo1->textCursor().selectionStart(), c.selStart);
    }
    // A selection: the search goes on after it.
    s.Select(0, 5);
    QVERIFY(e.FindInBody(QStringLiteral("apple"), false));
    QCOMPARE(e.Memo1->textCursor().selectionStart(), 6);

    // The dialog's Find closes it and says "なし" when nothing is left.
    e.FindDialog1->FindText->setText(QStringLiteral("apple"));
    e.FindDialogFind();
    QCOMPARE(e.Memo1->textCursor().selectionStart(), 12);
    QVERIFY(s.log.shown.empty());
    e.FindNextClick();
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kFindNotFound));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kFindCaption));
}

void FrmMeg1Test::replaceAllCountsEveryVisitedMatch() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();
    s.SetBody(QStringLiteral("cat cat cat cat"));
    e.Save1->trigger();
    s.Select(0, 0);
    std::vector<Answer> answers{Answer::No, Answer::All};
    int asked = 0;
    e.AskReplace = [&] { return answers.at(static_cast<std::size_t>(asked++)); };
    e.ReplaceDialog1->FindText->setText(QStringLiteral("cat"));
    e.ReplaceDialog1->ReplaceText->setText(QStringLiteral("cat dog"));
    e.ReplaceDialogReplaceAll();
    QCOMPARE(asked, 2);
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("cat cat dog cat dog cat dog"));
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, zel::text::ReplaceCountMessage(4));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kReplaceCaption));
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));

    // Cancel ends at once, with no count.
    s.log.shown.clear();
    s.Select(0, 0);
    answers = {Answer::Cancel};
    asked = 0;
    e.ReplaceDialogReplaceAll();
    QCOMPARE(asked, 1);
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("cat cat dog cat dog cat dog"));
    QVERIFY(s.log.shown.empty());
}

void FrmMeg1Test::textFileTabsOpenAndSave() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("note.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Sjis(u"メモ\r\n2行目\r\n").c_str());
    }
    e.ChooseOpenFile = [&] { return path; };
    e.OpenFileClick();
    QCOMPARE(e.EdtSubject->text(), path);
    QCOMPARE(e.BodyText(), Sjis(u"メモ\r\n2行目\r\n"));
    QCOMPARE(e.menuModify->text(), QString());
    const std::string rows = s.Sql("select count(*) from mail where d_id=3");
    QTest::keyClicks(e.Memo1, QStringLiteral("x"));
    e.Save1->trigger();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().toStdString(), "x" + Sjis(u"メモ\r\n2行目\r\n"));
    QCOMPARE(s.Sql("select count(*) from mail where d_id=3"), rows);
    QCOMPARE(e.menuModify->text(), QString());

    // A file whose name Shift_JIS cannot hold opens no tab.
    const QString foreign = files.filePath(QStringLiteral("\uD55C.txt"));
    QFile::copy(path, foreign);
    e.ChooseOpenFile = [&] { return foreign; };
    e.Open1->trigger();
    QCOMPARE(e.Tabs.Count(), 1);
    QCOMPARE(s.log.WithCaption(zel::text::kErrorCaption).size(), 1u);

    // Save as file: the subject follows the chosen path.
    const QString other = files.filePath(QStringLiteral("other.txt"));
    e.ChooseSaveFile = [&](const QString& start) {
        if (start != path) return QString();
        return other;
    };
    e.SaveFileClick();
    QCOMPARE(e.EdtSubject->text(), other);
    QVERIFY(QFile::exists(other));

    // The mark stays with the tab, whatever its subject becomes: Save writes that file.
    e.New1Click();
    e.PrevFileClick();
    e.EdtSubject->setText(QStringLiteral("not a path"));
    QTest::keyClicks(e.Memo1, QStringLiteral("y"));
    e.Save1->trigger();
    QFile saved(other);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll().toStdString(), e.BodyText());
    QCOMPARE(s.Sql("select count(*) from mail where d_id=3"), rows);

    // A typed subject that reads like a path is a mail: stored, and no file is made.
    e.NextFileClick();
    const QString typed = files.filePath(QStringLiteral("typed.txt"));
    e.EdtSubject->setText(typed);
    QTest::keyClicks(e.Memo1, QStringLiteral("mail"));
    e.Save1->trigger();
    QVERIFY(!QFile::exists(typed));
    QCOMPARE(s.Sql("select concat(d_id,',',body) from mail where m_id=" +
                   std::to_string(e.Tabs[e.CurrentTab].messageId)),
             std::string("3,mail"));
    // Saved as a file, it stays a mail with its subject.
    const QString copy = files.filePath(QStringLiteral("copy.txt"));
    e.ChooseSaveFile = [&](const QString&) { return copy; };
    e.SaveFileClick();
    QVERIFY(QFile::exists(copy));
    QCOMPARE(e.EdtSubject->text(), typed);
    QVERIFY(e.Tabs[e.CurrentTab].textFile.empty());
    QVERIFY(s.log.WithCaption(zel::text::kErrorCaption).size() == 1u);
}

void FrmMeg1Test::templatesBoilerplateAndSignature() {
    ZEL_NEED_STORE();
    Session s({"KeyAltG=Hello|World", "Sign0=--", "Sign1=me"});
    TFrmMeg1& e = s.Ed();
    QCOMPARE(e.mnTeikei->actions().size(), 1);
    QCOMPARE(e.mnTeikei->actions()[0]->text(), QStringLiteral("Hello"));

    // A template opens expanded, and as itself with Ctrl held; either way unmarked.
    const long long tpl = s.Store(3, 5, "T <#1+1#>", "n=<#2*3#>");
    bool ctrl = false;
    e.CtrlHeld = [&] { return ctrl; };
    QVERIFY(e.OpenStoredMessage(tpl));
    QCOMPARE(e.EdtSubject->text(), QStringLiteral("T 2"));
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("n=6"));
    QCOMPARE(e.menuModify->text(), QString());
    QVERIFY(!e.Tabs[0].readOnly);
    ctrl = true;
    QVERIFY(e.OpenStoredMessage(tpl));
    QCOMPARE(e.EdtSubject->text(), QStringLiteral("T <#1+1#>"));
    ctrl = false;

    // That row has no header of the editor's (as a received message made a template): each
    // text's statements were shown before they ran, and Cancel leaves the fields as they are.
    const auto asked = s.log.WithCaption(zel::text::kForeignTemplateCaption);
    QCOMPARE(asked.size(), size_t{2});
    QVERIFY(asked[0].text.ends_with("\nselect 1+1 from state"));
    QVERIFY(asked[1].text.ends_with("\nselect 2*3 from state"));
    QCOMPARE(asked[0].buttons, zel::ui::MsgButtons::OkCancel);
    s.log.queue = {zel::ui::MsgResult::Cancel, zel::ui::MsgResult::Cancel};
    QVERIFY(e.OpenStoredMessage(tpl));
    QCOMPARE(e.EdtSubject->text(), QStringLiteral("T <#1+1#>"));
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("n=<#2*3#>"));
    // Saved in the editor, it is the user's own: no question.
    s.Dm().ExecSql("update mail set header='\\r\\n' where m_id=" + std::to_string(tpl));
    const std::size_t before = s.log.shown.size();
    QVERIFY(e.OpenStoredMessage(tpl));
    QCOMPARE(e.EdtSubject->text(), QStringLiteral("T 2"));
    QCOMPARE(s.log.shown.size(), before);

    // Boilerplate replaces the selection; the signature goes below the last line.
    e.New1Click();
    s.SetBody(QStringLiteral("ab\ncd"));
    s.Select(1, 2);
    e.InsertBoilerplate('G');
    QCOMPARE(e.BodyText(), std::string("aHello\r\nWorld\r\ncd"));
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
    s.Select(0, 0);
    e.Sign1->trigger();
    QCOMPARE(e.BodyText(), std::string("aHello\r\nWorld\r\ncd\r\n--\r\nme"));
}

void FrmMeg1Test::mainWindowCommandsOpenTheEditor() {
    ZEL_NEED_STORE();
    Session s;
    TFrmZel& w = s.Main();
    TFrmMeg1& e = s.Ed();
    const long long first = s.Store(1, 1, "first", "body one", "a@x");
    s.Store(1, 1, "second");
    w.LoadFolderTree();
    for (QTreeWidgetItemIterator it(w.TreeView1); *it; ++it)
        if (zel::ui::FolderIdOf(*it) == 1) w.TreeView1->setCurrentItem(*it);
    int row = -1;
    for (int r = 0; r < w.ClientDataSet1->RowCount(); ++r)
        if (w.ClientDataSet1->MailId(r) == first) row = r;
    QVERIFY(row >= 0);
    const QModelIndex index = w.ClientDataSet1->index(row, 0);
    w.DBGrid1->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // The edit-window command: a new tab when there is none, then hide and show again.
    w.mnViewEditWnd->trigger();
    QVERIFY(e.isVisible());
    QCOMPARE(e.Tabs.Count(), 1);
    w.mnViewEditWnd->trigger();
    QVERIFY(!e.isVisible());
    w.mnViewEditWnd->trigger();
    QCOMPARE(e.Tabs.Count(), 1);

    e.hide();
    w.popReplyall->trigger();
    QVERIFY(e.isVisible());
    QCOMPARE(e.EdtSubject->text(), QStringLiteral("Re: first"));
    QCOMPARE(e.EdtTo->text(), QStringLiteral("a@x,a@x,to@x"));
    QCOMPARE(e.BodyText(), std::string("a@x wrote:\r\n\r\n>body one\r\n"));
    w.popMailForward->trigger();
    QCOMPARE(e.EdtSubject->text(), QStringLiteral("Fwd: first"));
    QCOMPARE(s.AttachmentItems(), QStringList());

    // A double click and Enter open the row read-only.
    e.hide();
    emit w.DBGrid1->doubleClicked(index);
    QVERIFY(e.isVisible());
    QCOMPARE(e.Tabs.Count(), 4);
    QVERIFY(e.Tabs[3].readOnly);
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("body one"));
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.DBGrid1->setFocus();
    QTest::keyClick(w.DBGrid1, Qt::Key_Return);
    QCOMPARE(e.Tabs.Count(), 5);

    // So do the new-mail window's and the pop-up's double clicks; a separator opens nothing.
    e.hide();
    ::FrmNew->AddNewMail(-1, "");
    ::FrmNew->AddNewMail(first, "first");
    ::FrmNew->ListBox1->setCurrentRow(0);
    ::FrmNew->ListBox1DblClick();
    QVERIFY(!e.isVisible());
    ::FrmNew->ListBox1->setCurrentRow(1);
    ::FrmNew->ListBox1DblClick();
    QVERIFY(e.isVisible());
    QCOMPARE(e.Tabs.Count(), 6);
    ::FrmPopup->AddPopup(first, "first");
    ::FrmPopup->ListBox1->setCurrentRow(0);
    ::FrmPopup->ListBox1DblClick();
    QCOMPARE(e.Tabs.Count(), 7);
    QVERIFY(s.log.shown.empty());
}

void FrmMeg1Test::addressButtonsAppendThePickedAddresses() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    e.New1Click();
    // The address book answers as the user would: OK with a text, or Cancel.
    const auto pick = [](bool ok, const std::string& text) {
        QTimer::singleShot(0, ::FrmAddress, [ok, text] {
            ::FrmAddress->PickedAddresses = text;
            if (ok)
                ::FrmAddress->accept();
            else
                ::FrmAddress->reject();
        });
    };
    pick(false, "ignored");
    QTest::mouseClick(e.Button1, Qt::LeftButton);
    QCOMPARE(e.menuModify->text(), QString());  // a cancelled pick changes nothing
    pick(true, "A <a@x>");
    QTest::mouseClick(e.Button1, Qt::LeftButton);
    QCOMPARE(e.EdtTo->text(), QStringLiteral("A <a@x>"));
    pick(true, "B <b@x>, c@x");
    QTest::mouseClick(e.Button1, Qt::LeftButton);
    QCOMPARE(e.EdtTo->text(), QStringLiteral("A <a@x>, B <b@x>, c@x"));
    pick(false, "ignored");
    QTest::mouseClick(e.Button2, Qt::LeftButton);
    QCOMPARE(e.EdtCc->text(), QString());
    pick(true, "d@x");
    QTest::mouseClick(e.Button3, Qt::LeftButton);
    QCOMPARE(e.EdtBcc->text(), QStringLiteral("d@x"));
    // Picked addresses change the draft as typed ones do.
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
}

void FrmMeg1Test::lookIsReadAndSaved() {
    ZEL_NEED_STORE();
    Session s({"MegLeft=30", "MegTop=40", "MegWidth=500", "MegHeight=420", "MegWrap=1",
               "MegFont=128|255|-16|Courier|12|65535"});
    TFrmMeg1& e = s.Ed();
    QCOMPARE(e.Geometry().width, 500);
    QCOMPARE(e.Geometry().height, 420);
    QVERIFY(e.Wrap1->isChecked());
    QCOMPARE(e.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(e.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(e.Memo1->font().pointSize(), 12);
    // The header fields take the body's colours: red text on yellow.
    QCOMPARE(e.EdtSubject->palette().color(QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(e.EdtTo->palette().color(QPalette::Base), QColor(255, 255, 0));
    e.Wrap1->trigger();
    QCOMPARE(e.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    s.Main().SaveSettings();
    const zel::Settings saved = zel::Settings::ReadFile(s.Folder() + "zel.ini");
    QCOMPARE(saved.Get("MegWrap"), std::string("0"));
    QCOMPARE(saved.Get("MegWidth"), std::string("500"));
    QCOMPARE(saved.Get("MegFont"), std::string("128|255|-16|Courier|12|65535"));
}

void FrmMeg1Test::forwardTakesTheFilesAndNamesTheMissingOnes() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    const long long id = s.Store(1, 1, "files");
    {
        QFile raw(QString::fromStdString(s.Folder() + "tenp/7"));
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write("plain");
    }
    // Names that hold the list's old separators are names like any other.
    for (const char* n : {"9", "10"}) {
        QFile raw(QString::fromStdString(s.Folder() + "tenp/" + n));
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write(n);
    }
    s.Dm().ExecSql("insert into attachment (m_id,filename,encode,rowfile) values (" +
                   std::to_string(id) + ",'kept.txt','',7),(" + std::to_string(id) +
                   ",'gone.txt','',8),(" + std::to_string(id) + ",'x|.netrc','',9),(" +
                   std::to_string(id) + ",'a,b.txt','',10)");
    QVERIFY(e.StartReply(id, false, true));
    QCOMPARE(s.AttachmentItems(), L({"kept.txt", "x|.netrc", "a,b.txt"}));
    const Paths& files = e.Tabs[e.CurrentTab].attachments;
    QCOMPARE(files.size(), 3u);
    const char* contents[] = {"plain", "9", "10"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        QVERIFY(QFileInfo(zel::Q(files[i])).isAbsolute());
        QFile f(zel::Q(files[i]));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(contents[i]));
    }
    QCOMPARE(e.MailOfShownTab("h").attachments, files);
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, zel::text::AttachmentsMissingMessage({"gone.txt"}));
    // The forwarded files can be taken off like dropped ones.
    s.log.queue = {zel::ui::MsgResult::Ok, zel::ui::MsgResult::Ok, zel::ui::MsgResult::Ok};
    e.AttachmentItemClick(e.mnAttachment->actions()[1], false);
    QCOMPARE(s.AttachmentItems(), L({"kept.txt", "a,b.txt"}));
    e.AttachmentItemClick(e.mnAttachment->actions()[0], false);
    e.AttachmentItemClick(e.mnAttachment->actions()[0], false);
    QCOMPARE(s.AttachmentItems(), QStringList());

    // The SQL test and the signature settings open the condition editor in their modes.
    e.SqlTest1->trigger();
    QCOMPARE(s.Main().MemoMode, zel::MemoMode::SqlTest);
    QVERIFY(::FrmMemo->isVisible());
    e.SignSetting1->trigger();
    QCOMPARE(s.Main().MemoMode, zel::MemoMode::Signatures);
}

void FrmMeg1Test::repliesCarryTheirThreading() {
    ZEL_NEED_STORE();
    Session s;
    TFrmMeg1& e = s.Ed();
    const long long received = s.Store(1, 1, "question");
    s.Dm().ExecSql(
        "update mail set header='Message-ID: <q@x>\\r\\nIn-Reply-To: <p@x>\\r\\n' where m_id=" +
        std::to_string(received));
    const auto threading = [&e] {
        const zel::OutgoingMail mail = e.MailOfShownTab("h");
        return QStringList{zel::Q(mail.inReplyTo), zel::Q(mail.references)};
    };
    const QStringList expected{QStringLiteral("<q@x>"), QStringLiteral("<p@x> <q@x>")};
    const QStringList none{QString(), QString()};

    // The received message itself, read-only, has none of its own header's threading.
    QVERIFY(e.OpenStoredMessage(received));
    QCOMPARE(threading(), none);
    for (bool toAll : {false, true}) {
        QVERIFY(e.StartReply(received, toAll, false));
        QCOMPARE(threading(), expected);
    }
    QVERIFY(e.StartReply(received, false, true));
    QCOMPARE(threading(), none);  // a forward starts a thread of its own

    // Saved, closed and opened again, the reply keeps it; a tab in between keeps its own.
    e.SwitchTab(2, true);
    QTest::keyClicks(e.Memo1, QStringLiteral("answer"));
    e.Save1->trigger();
    const long long draft = e.Tabs[2].messageId;
    e.New1Click();
    QCOMPARE(threading(), none);
    e.SwitchTab(2, true);
    QCOMPARE(threading(), expected);
    QVERIFY(e.CloseTab());
    QVERIFY(e.OpenStoredMessage(draft));
    QCOMPARE(threading(), expected);
    QVERIFY(s.log.shown.empty());
}

QTEST_MAIN(FrmMeg1Test)
#include "frmmeg1_test.moc"
