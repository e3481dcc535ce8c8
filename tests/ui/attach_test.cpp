// The attachment buttons of the main window against a store with one message of four
// attachments and one without; raw files in a temporary TenpDir, written out into a
// temporary TempDir. The save dialog and the desktop's open action are answered through
// their seams, so nothing waits and nothing is started.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/receive/attachments.h"
#include "core/settings/settings.h"
#include "core/store/sqltext.h"
#include "ui/main/attachbuttons.h"
#include "ui/main/foldertree.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

namespace {

using zel::ui::AttachmentButton;
using zeltest::Sjis;

// 30 bytes; and 23 single bytes followed by a double-byte character.
const std::string kLongName = "quarterly-report-2026-final.pd";
// The cut falls inside a character here: bytes 0 to 22 are letters and "表" takes bytes 23 and 24,
// so a 24-byte cut would split it, and the caption keeps only 23 bytes before "...".
const std::string kSplitName = "abcdefghijklmnopqrstuvw" + Sjis(u"表.txt");

// Each case gets a fresh store and work folders, two mails and four attachments on mail 1. Opening
// a URL and choosing a save file are answered here rather than by the desktop, and the previous
// handlers come back when the session ends.
class Session : public zeltest::ProgramSession {
  public:
    Session() : ProgramSession(kStore | kWorkFolders) {
        // Start must come first: Dm() reaches the running program's data module, so the start-up
        // lists folder 1 before these rows exist.
        Start();
        // Both mails go into d_id 1, the folder selected later; only mail 1 gets attachments, so
        // mail 2 shows no buttons.
        for (int id : {1, 2})
            Dm().ExecSql("insert into mail (m_id,d_id,s_id,subject,body) values (" +
                         std::to_string(id) + ",1,1,'m','body')");
        // Inserted in this order on a fresh store, the tests reach these rows as attachment ids 1
        // to 4. "SGVsbG8=" decodes to "Hello".
        Attachment(kLongName, "base64", "SGVsbG8=");
        // Quoted-printable decoding turns "a=\r\nb=3D\r\n" into "ab=\r\n": the soft break "=\r\n"
        // joins a and b, and "=3D" becomes "=".
        Attachment(Sjis(u"不明2"), "quoted-printable", "a=\r\nb=3D\r\n");
        Attachment(kSplitName, "copy", "x");
        // The base64 lacks its padding; the tests expect this one not to decode.
        Attachment("broken.bin", "base64", "SGVsbG8");
        // Records each URL instead of starting anything, so the tests can check what would have
        // been opened.
        previousOpen_ = zel::ui::SetOpenUrlHandler([this](const QUrl& url) { opened << url; });
        previousSave_ = zel::ui::SetSaveFileHandler(
            [this](QWidget*, const QString& name, const QString& filter) {
                offered << name + QLatin1Char('|') + filter;
                // An empty answer, the default, stands for a cancelled dialog.
                return saveAnswer;
            });
    }
    // Restoring the handlers keeps later cases from answering through this session's captured
    // members.
    ~Session() {
        zel::ui::SetOpenUrlHandler(std::move(previousOpen_));
        zel::ui::SetSaveFileHandler(std::move(previousSave_));
    }

    // The "log" folder is TempDir; with no file name this is the folder itself.
    QString Log(const QString& file = {}) const { return Path(QStringLiteral("log/") + file); }
    // Buttons come out in the bar's action order, which the tests take to match the attachment
    // order; any other widget in the bar is skipped.
    std::vector<AttachmentButton*> Buttons() {
        std::vector<AttachmentButton*> buttons;
        for (QAction* a : Main().ToolBar2->actions())
            if (auto* b = qobject_cast<AttachmentButton*>(Main().ToolBar2->widgetForAction(a)))
                buttons.push_back(b);
        return buttons;
    }
    static std::string Contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<none>";
    }

    QList<QUrl> opened;
    QStringList offered;
    QString saveAnswer;

  private:
    // The counter rises before use, so the raw files are tenp/1, tenp/2 and so on, each named by
    // its row's rowfile number.
    void Attachment(const std::string& name, const std::string& encoding, const std::string& raw) {
        ++rowfile_;
        Dm().ExecSql("insert into attachment (m_id,filename,encode,rowfile) values (1," +
                     zel::SqlChar(name) + "," + zel::SqlChar(encoding) + "," +
                     std::to_string(rowfile_) + ")");
        QFile f(Path(QStringLiteral("tenp/") + QString::number(rowfile_)));
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("raw file");
        f.write(raw.data(), static_cast<qint64>(raw.size()));
    }

    int rowfile_ = 0;
    zel::ui::OpenUrlHandler previousOpen_;
    zel::ui::SaveFileHandler previousSave_;
};

}  // namespace

class AttachTest : public QObject {
    Q_OBJECT
  private slots:
    // A skip in init skips the test function about to run, so every case here needs the store.
    void init() {
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    }
    void captionRule_data();
    void captionRule();
    void buttonsFollowTheMessageShown();
    void ctrlClickWritesIntoTempDirAndOpens();
    void namesOfTheProgramsFilesReplaceNothing();
    void plainClickAsksWhereToSave();
    void nothingWrittenIsNeitherOpenedNorKept();
};

// Captions keep at most 24 bytes and get "..." when cut. Twelve double-byte characters make
// exactly 24 bytes and stay whole; thirteen make 26 and are cut to twelve.
void AttachTest::captionRule_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("caption");
    const auto row = [](const char* tag, const std::string& name, const std::string& caption) {
        QTest::newRow(tag) << QByteArray::fromStdString(name) << QByteArray::fromStdString(caption);
    };
    row("24 bytes stay whole", std::string(24, 'a'), std::string(24, 'a'));
    row("25 bytes are cut", std::string(25, 'a'), std::string(24, 'a') + "...");
    row("30 bytes", kLongName, kLongName.substr(0, 24) + "...");
    row("a character across the cut stays out whole", kSplitName, kSplitName.substr(0, 23) + "...");
    row("twelve double-byte characters", Sjis(u"あいうえおかきくけこさし"),
        Sjis(u"あいうえおかきくけこさし"));
    row("thirteen", Sjis(u"あいうえおかきくけこさしす"), Sjis(u"あいうえおかきくけこさし") + "...");
}

void AttachTest::captionRule() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, caption);
    QCOMPARE(QByteArray::fromStdString(zel::ui::AttachmentCaption(name.toStdString())), caption);
}

void AttachTest::buttonsFollowTheMessageShown() {
    Session s;
    TFrmZel& w = s.Main();
    // A narrower window could push buttons out of the bar and hide them.
    w.resize(1000, 400);  // room for four buttons beside the others
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ShowMailById(1);
    std::vector<AttachmentButton*> b = s.Buttons();
    QCOMPARE(b.size(), std::size_t(4));
    QCOMPARE(b[0]->text(), zel::Q(kLongName.substr(0, 24) + "..."));
    QCOMPARE(b[0]->toolTip(), zel::Q(kLongName));
    QCOMPARE(b[1]->text(), QStringLiteral("不明2"));
    QCOMPARE(b[2]->toolTip(), zel::Q(kSplitName));
    for (AttachmentButton* button : b) {
        QCOMPARE(button->width(), 128);
        QVERIFY(button->isVisible());  // none pushed out of the bar
        QVERIFY(!button->icon().isNull());
    }
    QCOMPARE(w.ToolBar2->width(), 4 * 128);
    QCOMPARE(w.ImageList1.size(), 8);
    // The first button's tag is the id of the first attachment stored.
    QCOMPARE(b[0]->Tag(), std::int64_t(1));
    // Another message replaces them; one without attachments leaves none.
    w.ShowMailById(2);
    QVERIFY(s.Buttons().empty());
    QCOMPARE(w.ToolBar2->width(), 0);
    // A row clicked in the mail list shows its attachments too.
    for (int i = 0; i < w.TreeView1->topLevelItemCount(); ++i)
        if (zel::ui::FolderIdOf(w.TreeView1->topLevelItem(i)) == 1)
            w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(i));
    // Setting the current item must select folder 1 before the list can show mail 1.
    QCOMPARE(w.SelectedFolderId(), 1);
    // The start selected and listed folder 1 before the session stored its rows.
    w.RefreshMailList(false);
    int row = 0;
    while (row < w.ClientDataSet1->RowCount() && w.ClientDataSet1->MailId(row) != 1) ++row;
    QVERIFY(row < w.ClientDataSet1->RowCount());
    // A real click on the cell, so the selection goes through the grid's own handling.
    QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {},
                      w.DBGrid1->visualRect(w.ClientDataSet1->index(row, 0)).center());
    QCOMPARE(s.Buttons().size(), std::size_t(4));
    // Nothing along the way showed a message box.
    QVERIFY(s.log.shown.empty());
    // Deleting the message takes its buttons away with it.
    w.popDelmail->trigger();
    // Deleting moves the mail to d_id 4 rather than removing its row.
    QCOMPARE(s.Scalar("select d_id from mail where m_id=1"), std::string("4"));
    QVERIFY(s.Buttons().empty());
    QCOMPARE(w.ToolBar2->width(), 0);
}

void AttachTest::ctrlClickWritesIntoTempDirAndOpens() {
    Session s;
    TFrmZel& w = s.Main();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ShowMailById(1);
    // A Ctrl-click on the quoted-printable attachment writes it out and opens it, with no save
    // dialog.
    QTest::mouseClick(s.Buttons()[1], Qt::LeftButton, Qt::ControlModifier);
    // Written into a new folder of its own under TempDir, under its own name.
    const QString made = w.LastAttachmentPath;
    const QFileInfo info(made);
    QCOMPARE(info.fileName(), QStringLiteral("不明2.txt"));
    // The file sits one folder below TempDir, in a folder made for this opening.
    QCOMPARE(QFileInfo(info.path()).path(), QDir::cleanPath(s.Log()));
    QVERIFY(info.dir().dirName().startsWith(QStringLiteral("open-")));
    QCOMPARE(s.opened, QList<QUrl>{QUrl::fromLocalFile(made)});
    QCOMPARE(Session::Contents(made), std::string("ab=\r\n"));
    QCOMPARE(w.StatusText(), "a:2 " + Sjis(u"不明2") + "(quoted-printable)");
    QVERIFY(s.offered.isEmpty());

    // A second attachment gets a folder of its own, apart from the first.
    QTest::mouseClick(s.Buttons()[0], Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(s.opened.size(), 2);
    QCOMPARE(QFileInfo(w.LastAttachmentPath).fileName(), zel::Q(kLongName));
    QVERIFY(QFileInfo(w.LastAttachmentPath).path() != info.path());
    QCOMPARE(s.opened[1], QUrl::fromLocalFile(w.LastAttachmentPath));
    QCOMPARE(Session::Contents(w.LastAttachmentPath), std::string("Hello"));
    // The same attachment opened again gets another folder: the first file, which a program
    // may still hold open, stays as it was.
    QTest::mouseClick(s.Buttons()[1], Qt::LeftButton, Qt::ControlModifier);
    // Opening the same attachment again must not rewrite the earlier file.
    QVERIFY(w.LastAttachmentPath != made);
    QCOMPARE(Session::Contents(made), std::string("ab=\r\n"));
    QVERIFY(s.log.shown.empty());
}

void AttachTest::namesOfTheProgramsFilesReplaceNothing() {
    Session s;
    TFrmZel& w = s.Main();
    // Each name matches one of the program's own files in TempDir, or would reach TempDir or above
    // if it were taken as a path; the files are rewritten on every pass so each name is checked
    // against intact copies.
    for (const char* name : {"header.log", "temp.html", "../header.log", ".."}) {
        QFile own(s.Log(QStringLiteral("header.log")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("the log");
        own.close();
        QFile page(s.Log(QStringLiteral("temp.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("the page");
        page.close();
        // Each pass adds one more attachment to mail 2, all sharing rowfile 90, so max(a_id) is
        // the row just inserted.
        s.Dm().ExecSql("insert into attachment (m_id,filename,encode,rowfile) values (2," +
                       zel::SqlChar(name) + ",'copy',90)");
        QFile raw(s.Path(QStringLiteral("tenp/90")));
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write("from the mail");
        raw.close();
        const long long id = std::stoll(s.Scalar("select max(a_id) from attachment"));
        QVERIFY2(w.ExtractAttachment(id, zel::ExtractMode::Temporary), name);
        QCOMPARE(Session::Contents(s.Log(QStringLiteral("header.log"))), std::string("the log"));
        QCOMPARE(Session::Contents(s.Log(QStringLiteral("temp.html"))), std::string("the page"));
        QCOMPARE(Session::Contents(w.LastAttachmentPath), std::string("from the mail"));
        // Whatever the name, the written file must land in a new folder directly under TempDir.
        QVERIFY2(
            QFileInfo(QFileInfo(w.LastAttachmentPath).path()).path() == QDir::cleanPath(s.Log()),
            qPrintable(w.LastAttachmentPath));
    }
}

void AttachTest::plainClickAsksWhereToSave() {
    Session s;
    TFrmZel& w = s.Main();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ShowMailById(1);
    // Cancelled: nothing is written. The dialog offers the name in the home folder.
    QTest::mouseClick(s.Buttons()[0], Qt::LeftButton);
    QCOMPARE(s.offered, QStringList{QDir::home().filePath(zel::Q(kLongName)) +
                                    QStringLiteral("|  (") + zel::Q(kLongName) + QLatin1Char(')')});
    // A cancelled save leaves TempDir without a file or a folder.
    QVERIFY(QDir(s.Log()).isEmpty());
    // A chosen file is written, and nothing is opened.
    s.saveAnswer = s.Log(QStringLiteral("chosen.bin"));
    QTest::mouseClick(s.Buttons()[0], Qt::LeftButton);
    QCOMPARE(Session::Contents(s.saveAnswer), std::string("Hello"));
    QVERIFY(s.opened.isEmpty());
    // A saved file is not recorded as the last attachment path; only temporary openings are.
    QVERIFY(w.LastAttachmentPath.isEmpty());
}

void AttachTest::nothingWrittenIsNeitherOpenedNorKept() {
    Session s;
    TFrmZel& w = s.Main();
    // The window is not shown: extraction is called directly, and the buttons still exist.
    w.ShowMailById(1);
    // Base64 that does not decode: the path is named, nothing is written or opened.
    QVERIFY(!w.ExtractAttachment(4, zel::ExtractMode::Temporary));
    const QString broken = w.LastAttachmentPath;
    QCOMPARE(QFileInfo(broken).fileName(), QStringLiteral("broken.bin"));
    // The same failure reached through a Ctrl-click opens nothing.
    QTest::mouseClick(s.Buttons()[3], Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(s.opened.isEmpty());
    // The folder made for each failed opening is not kept either.
    QVERIFY(QDir(s.Log()).isEmpty());
    // No such attachment: the last path stays.
    const QString last = w.LastAttachmentPath;
    // The click made a new folder, so its path differs from the direct call's.
    QVERIFY(last != broken);  // each opening its own folder
    // An id with no row fails without touching LastAttachmentPath.
    QVERIFY(!w.ExtractAttachment(99, zel::ExtractMode::Temporary));
    QCOMPARE(w.LastAttachmentPath, last);
    // Id 3 uses the "copy" encoding, so the raw byte "x" comes out unchanged.
    QVERIFY(w.ExtractAttachment(3, zel::ExtractMode::Temporary));
    QCOMPARE(Session::Contents(w.LastAttachmentPath), std::string("x"));
}

int main(int argc, char** argv) {
    // The application object must exist before any test builds a window.
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    AttachTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "attach_test.moc"
