// The mail list's commands without a window: the header log reader over a fixture, the body's
// file name and file writing, the application command line, and delete, empty trash, paste
// and states against a fresh store on the private MariaDB.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/browse/folder_commands.h"
#include "core/browse/header_view.h"
#include "core/browse/mail_commands.h"
#include "core/browse/message_source.h"
#include "core/compose/drafts.h"
#include "core/store/sources.h"
#include "core/qtext.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"
#include "store_fixture.h"

namespace {

using zeltest::Sjis;

std::string Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<none>";
}

// --- file names, file text, writing, the application's command line ---

TEST(SaveBody, FileNameReplacesTheReservedCharacters) {
    const struct {
        std::string subject, name;
    } cases[] = {
        {"a/b:c", "a_b_c.txt"},
        {"", ".txt"},
        {"\"*,/:;<>?\\|", "___________.txt"},
        {std::string("a\0b", 3), "a_b.txt"},
        // 表 and ソ end in 5C, 榎 in 7C: double-byte characters stay whole.
        {Sjis(u"表ソ榎|\\"), Sjis(u"表ソ榎") + "__.txt"},
        {"Re: [zel] 2026/12", "Re_ [zel] 2026_12.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(zel::SaveBodyFileName(c.subject), c.name) << c.subject;
}

TEST(SaveEml, FileNameIsTheSafeSubjectWithEml) {
    const struct {
        std::string subject, name;
    } cases[] = {
        {"a/b:c", "a_b_c.eml"},
        {"", "message.eml"},
        {"..", "message.eml"},
        {"../x", "_x.eml"},  // "/" goes first, then the leading dots
        {"a\tb\r\n", "a_b__.eml"},
        {Sjis(u"表ソ"), Sjis(u"表ソ") + ".eml"},
    };
    for (const auto& c : cases) EXPECT_EQ(zel::EmlFileName(c.subject), c.name) << c.subject;
}

TEST(SourceView, LinesAreShownInShiftJis) {
    const std::string sjis = Sjis(u"日本語の本文");
    const QByteArray utf8 = QStringLiteral("日本語の本文").toUtf8();
    const struct {
        const char* what;
        std::string raw, shown;
    } cases[] = {
        {"Shift_JIS stays", "Subject: a\r\n\r\n" + sjis + "\r\n", "Subject: a\n\n" + sjis + "\n"},
        {"UTF-8 is converted", "Subject: a\r\n\r\n" + utf8.toStdString() + "\r\n" +
                                   utf8.toStdString(),
         "Subject: a\n\n" + sjis + "\n" + sjis},
        {"JIS lines are converted", "\x1B$BF|K\\8l\x1B(B\n", Sjis(u"日本語") + "\n"},
        {"NUL shows as ?", std::string("a\0b", 3), "a?b"},
    };
    for (const auto& c : cases) EXPECT_EQ(zel::SourceViewText(c.raw), c.shown) << c.what;
}

TEST(SaveBody, FileTextEndsEveryLineWithCrLfAndAddsOneLineBreak) {
    EXPECT_EQ(zel::BodyFileText(""), "\r\n");
    EXPECT_EQ(zel::BodyFileText("a\nb"), "a\r\nb\r\n");
    EXPECT_EQ(zel::BodyFileText("a\r\nb\n\n"), "a\r\nb\r\n\r\n\r\n");
}

TEST(SaveBody, WriteReplacesTheTargetAndAFailedWriteLeavesItAsItWas) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("body.txt"));
    QString error;
    ASSERT_TRUE(zel::WriteFileReplacing(target, "old text", error));
    ASSERT_TRUE(zel::WriteFileReplacing(target, "new", error));
    EXPECT_EQ(Contents(target), "new");

    // A folder that does not exist: no file, and a reason.
    EXPECT_FALSE(zel::WriteFileReplacing(dir.filePath(QStringLiteral("none/x.txt")), "x", error));
    EXPECT_FALSE(error.isEmpty());

    // The disk refuses the write halfway (a file size limit): the old file stays whole and no
    // temporary file is left beside it.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = zel::WriteFileReplacing(target, std::string(100000, 'x'), error);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("body.txt")});
}

TEST(AppCommand, CommandLineIsSplitIntoWordsWithQuotes) {
    const struct {
        std::string line;
        std::vector<std::string> words;  // UTF-8, program first; none: nothing to start
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"xterm", {"xterm"}},
        {"xterm -e top", {"xterm", "-e", "top"}},
        {R"("/opt/my app/run" "a b" c)", {"/opt/my app/run", "a b", "c"}},
        {R"(echo """quoted""")", {"echo", "\"quoted\""}},
        {"gedit " + Sjis(u"\"日本 語.txt\""), {"gedit", "日本 語.txt"}},
    };
    for (const auto& c : cases) {
        const std::optional<zel::AppCommand> command = zel::SplitAppCommand(c.line);
        if (c.words.empty()) {
            EXPECT_FALSE(command) << c.line;
            continue;
        }
        ASSERT_TRUE(command) << c.line;
        std::vector<std::string> words{command->program.toStdString()};
        for (const QString& a : command->arguments) words.push_back(a.toStdString());
        EXPECT_EQ(words, c.words) << c.line;
    }
}

TEST(MailSql, IdListsAndStatements) {
    EXPECT_EQ(zel::IdList({}), "");
    EXPECT_EQ(zel::IdList({7}), "7");
    EXPECT_EQ(zel::IdList({3, 12, 1}), "3,12,1");
    const zel::MailIds ids{3, 12};
    EXPECT_EQ(zel::mail_sql::MoveToFolder(4, ids), "update mail set d_id=4 where m_id in (3,12)");
    EXPECT_EQ(zel::mail_sql::DeleteMailRows(ids), "delete from mail where m_id in (3,12)");
    EXPECT_EQ(zel::mail_sql::DeleteAttachmentRows(ids),
              "delete from attachment where m_id in (3,12)");
    EXPECT_EQ(zel::mail_sql::SelectRowfiles(ids),
              "select rowfile from attachment where m_id in (3,12)");
    EXPECT_EQ(zel::mail_sql::SetState(5, ids), "update mail set s_id=5 where m_id in (3,12)");
}

// --- against the store ---

class MailCommandsDb : public zeltest::StoreTest {
  protected:
    void SetUp() override {
        zeltest::StoreTest::SetUp();
        if (IsSkipped()) return;
        tenp = tenpDir.path().toStdString();
    }
    std::string Scalar(const std::string& sql) { return zeltest::Scalar(dm, sql); }
    void Mail(long long id, long long dir, int state = 1) {
        dm.ExecSql("insert into mail (m_id,d_id,s_id,subject,body) values (" + std::to_string(id) +
                   "," + std::to_string(dir) + "," + std::to_string(state) + ",'m','')");
    }
    // An attachment row of message id with its raw file (unless withFile is false).
    void Attachment(long long id, int rowfile, bool withFile = true) {
        dm.ExecSql("insert into attachment (m_id,filename,encode,rowfile) values (" +
                   std::to_string(id) + ",'a.bin','base64'," + std::to_string(rowfile) + ")");
        if (withFile) std::ofstream(RawFile(rowfile)) << "QUJD";
    }
    std::string RawFile(int rowfile) const { return tenp + "/" + std::to_string(rowfile); }
    bool Exists(int rowfile) const { return std::filesystem::exists(RawFile(rowfile)); }
    std::string Rows(const std::string& table, const std::string& where = "1") {
        return Scalar("select count(*) from " + table + " where " + where);
    }

    QTemporaryDir tenpDir;
    std::string tenp;
};

// Every command that deletes mail rows deletes their originals with them, and a store made
// before originals were kept (no table source) lets it delete all the same.
TEST_F(MailCommandsDb, DeletingMailDeletesItsOriginals) {
    const struct {
        const char* command;
        std::function<void()> run;
        std::string left;
    } cases[] = {
        {"delete in the trash", [&] { zel::DeleteMail(dm, {1}, zel::kTrashFolderId); }, "2,3,4,5,6"},
        {"empty the trash", [&] { zel::EmptyTrash(dm, zel::TrashMailIds(dm), tenp); }, "3,4,5,6"},
        {"delete a folder", [&] { zel::DeleteFolder(dm, 6); }, "1,2,3,4,6"},
        {"close the editor", [&] { zel::DeleteUnsavedDrafts(dm); }, "1,2,3,5,6"},
    };
    for (bool withTable : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.command) + (withTable ? "" : ", no table source"));
            dm.ExecSql("delete from mail");
            dm.ExecSql("delete from dir where d_id=6");
            dm.ExecSql("insert into dir (d_id,p_id,name,filter) values (6,0,'f','d_id=6')");
            // id: folder; 1 and 2 in the trash, 4 an unsaved draft, 5 in folder 6.
            for (auto [id, dir] : {std::pair{1, 4}, {2, 4}, {3, 1}, {4, 0}, {5, 6}, {6, 1}}) Mail(id, dir);
            if (withTable) {
                dm.ExecSql("delete from source");
                for (int id = 1; id <= 6; ++id) zel::StoreSource(dm, zel::Conn::Main, id, "m" + std::to_string(id));
                // An original whose row is gone already stays untouched.
                zel::StoreSource(dm, zel::Conn::Main, 9, "orphan");
            } else {
                dm.ExecSql("drop table if exists source");
            }
            ASSERT_NO_THROW(c.run());
            EXPECT_EQ(Scalar("select group_concat(m_id order by m_id) from mail"), c.left);
            if (withTable) {
                EXPECT_EQ(Scalar("select group_concat(m_id order by m_id) from source"), c.left + ",9");
                EXPECT_EQ(zel::ReadSource(dm, zel::Conn::Main, 3), std::optional<std::string>("m3"));
            }
        }
    }
}

TEST_F(MailCommandsDb, HeaderViewReadsTheHeaderStoredWithTheMessage) {
    // A received header line that looks like the marker of another id changes nothing.
    dm.ExecSql("insert into mail (m_id,d_id,s_id,subject,header) values "
               "(7,1,1,'seven','Subject: seven\r\nX-Forged: a\r\n**8**\r\nSubject: forged\r\n'),"
               "(8,1,1,'eight','Subject: eight\nX-Lf: only\n')");
    EXPECT_EQ(zel::ReadMailHeader(dm, 7),
              std::optional<std::string>("Subject: seven\r\nX-Forged: a\r\n**8**\r\nSubject: forged\r\n"));
    EXPECT_EQ(zel::ReadMailHeader(dm, 8), std::optional<std::string>("Subject: eight\r\nX-Lf: only\r\n"));
    // An id used again after its message was deleted shows the new message alone.
    dm.ExecSql("delete from mail where m_id=8");
    EXPECT_EQ(zel::ReadMailHeader(dm, 8), std::nullopt);
    dm.ExecSql("insert into mail (m_id,d_id,s_id,subject,header) values (8,1,1,'new','Subject: new\r\n')");
    EXPECT_EQ(zel::ReadMailHeader(dm, 8), std::optional<std::string>("Subject: new\r\n"));
}

TEST_F(MailCommandsDb, DeleteMovesToTheTrashAndDeleteInTheTrashRemovesRowsButNotFiles) {
    for (int id : {1, 2, 3}) {
        Mail(id, 1);
        Attachment(id, id);
    }
    Mail(4, 1);
    EXPECT_EQ(zel::DeleteMail(dm, {1, 2, 3}, 1), zel::DeleteResult::MovedToTrash);
    EXPECT_EQ(Rows("mail", "d_id=4"), "3");
    EXPECT_EQ(Rows("attachment"), "3");

    // Deleting in the trash: decided by the folder alone.
    EXPECT_EQ(zel::DeleteMail(dm, {1, 2, 3}, zel::kTrashFolderId), zel::DeleteResult::Removed);
    EXPECT_EQ(Rows("mail"), "1");
    EXPECT_EQ(Rows("attachment"), "0");
    EXPECT_TRUE(Exists(1) && Exists(2) && Exists(3));

    EXPECT_EQ(zel::DeleteMail(dm, {}, 1), zel::DeleteResult::Nothing);
}

TEST_F(MailCommandsDb, EmptyTrashRemovesTheTrashRowsAndTheirRawFiles) {
    Mail(1, 4);
    Attachment(1, 1);
    Attachment(1, 2, false);  // its file is gone already: passed over
    Mail(2, 4);
    Attachment(2, 3);
    Mail(3, 1);  // elsewhere: stays with its file
    Attachment(3, 4);
    // The trash is d_id 4 whatever the trash folder's filter says.
    dm.ExecSql("update dir set filter='d_id=1' where d_id=4");

    const zel::MailIds ids = zel::TrashMailIds(dm);
    EXPECT_EQ(ids, (zel::MailIds{1, 2}));
    const zel::EmptyTrashOutcome out = zel::EmptyTrash(dm, ids, tenp);
    EXPECT_EQ(out.removedRows, 2u);
    EXPECT_TRUE(out.keptFiles.empty());
    EXPECT_EQ(Rows("mail"), "1");
    EXPECT_EQ(Rows("attachment"), "1");
    EXPECT_FALSE(Exists(1) || Exists(3));
    EXPECT_TRUE(Exists(4));

    EXPECT_TRUE(zel::TrashMailIds(dm).empty());
}

TEST_F(MailCommandsDb, EmptyTrashNamesTheRawFilesItCouldNotRemove) {
    Mail(1, 4);
    Attachment(1, 1);
    Attachment(1, 2, false);
    // Something that cannot be removed as a file stands where raw file 2 belongs.
    std::filesystem::create_directories(RawFile(2) + "/inside");
    const zel::EmptyTrashOutcome out = zel::EmptyTrash(dm, {1}, tenp);
    EXPECT_EQ(Rows("mail"), "0");
    EXPECT_EQ(Rows("attachment"), "0");
    EXPECT_FALSE(Exists(1));
    ASSERT_EQ(out.keptFiles.size(), 1u);
    EXPECT_EQ(out.keptFiles[0].rfind(RawFile(2) + ": ", 0), 0u) << out.keptFiles[0];
}

TEST_F(MailCommandsDb, AFailedStatementLeavesRowsAndFilesAsTheyWere) {
    Mail(1, 4);
    Attachment(1, 1);
    // The second statement of each command fails: the first one is rolled back.
    dm.ExecSql(
        "create trigger keep_attachment before delete on attachment for each row "
        "signal sqlstate '45000' set message_text='kept'");
    EXPECT_THROW(zel::DeleteMail(dm, {1}, zel::kTrashFolderId), zel::ZelError);
    EXPECT_EQ(Rows("mail"), "1");
    dm.ExecSql("drop trigger keep_attachment");
    dm.ExecSql(
        "create trigger keep_mail before delete on mail for each row "
        "signal sqlstate '45000' set message_text='kept'");
    EXPECT_THROW(zel::EmptyTrash(dm, {1}, tenp), zel::ZelError);
    EXPECT_EQ(Rows("attachment"), "1");
    EXPECT_TRUE(Exists(1));
}

TEST_F(MailCommandsDb, PasteMovesToTheFolderAndStatesChange) {
    Mail(1, 1);
    Mail(2, 1);
    Mail(3, 1);
    zel::PasteMail(dm, {1, 3}, 5);
    EXPECT_EQ(Scalar("select group_concat(m_id order by m_id) from mail where d_id=5"), "1,3");
    zel::PasteMail(dm, {2}, 0);  // no folder selected
    EXPECT_EQ(Scalar("select d_id from mail where m_id=2"), "1");

    const std::vector<zel::StateRow> states = zel::ReadStates(dm);
    ASSERT_FALSE(states.empty());
    bool unread = false;
    for (const zel::StateRow& s : states) unread |= s.id == 1 && s.name == Sjis(u"未読");
    EXPECT_TRUE(unread);
    zel::ChangeMailState(dm, {2, 3}, 5);
    EXPECT_EQ(Scalar("select group_concat(s_id order by m_id) from mail"), "1,5,5");
}

}  // namespace
