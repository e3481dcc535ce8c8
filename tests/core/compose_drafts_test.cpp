// The editor's rows in the store (new rows, saving, reading, removing the unsaved ones), reply
// and forward drafts and text-file tabs. Text files need no server; everything else runs
// against a fresh store on the private MariaDB.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_text.h"
#include "core/compose/drafts.h"
#include "core/compose/reply.h"
#include "core/compose/textfile.h"
#include "core/qtext.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "store_fixture.h"

namespace {

using zeltest::Sjis;

// Returns the marker "<unreadable>" instead of failing when the file cannot be opened, so an
// EXPECT_EQ against expected bytes fails and shows a readable value rather than stopping the test.
std::string Contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll().toStdString();
}

// ASSERT_TRUE inside a void helper only returns from this helper, so a failed open lets the
// calling test go on and fail at its next comparison.
void Write(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Texts a tab must keep byte for byte: code page 932 extras (circled digits, ㈱, the IBM
// kanji rows FA/FB), half-width katakana alone (which the charset detection takes for
// EUC-JP), characters whose second byte is 0x5C, quotes and backslashes.
std::string HardText() {
    // The raw bytes in the middle are appended as written, not passed through Sjis, so the string
    // holds them exactly; the pieces around them are converted.
    return Sjis(u"①㈱") + "\xFA\x40\xFB\xFC" + Sjis(u" ｱｲｳｴｵ 表ソ能 'q' \"d\" \\ ～");
}

// --- text files ---

TEST(TextFile, ValidShiftJis) {
    // The empty string counts as valid; each string in the loop must be rejected, and streaming it
    // into the message names the case that was wrongly accepted.
    EXPECT_TRUE(zel::IsValidSjis(HardText()));
    EXPECT_TRUE(zel::IsValidSjis(""));
    // The braced list deduces to std::initializer_list<const char*>, so each case becomes a
    // std::string built from its literal, embedded byte escapes included.
    for (const std::string bad : {"\x80", "\xA0", "\xFD", "\x81", "a\x81\x20", "\xE0\xFD"})
        EXPECT_FALSE(zel::IsValidSjis(bad)) << bad;
}

// Writing turns every LF or lone CR into CRLF and adds a final break only when the body has none;
// "a\nb\rc\r\n\r\n" becomes "a\r\nb\r\nc\r\n\r\n", and an empty body writes an empty file, not a
// lone CRLF.
TEST(TextFile, WrittenAsCrLfLinesWithoutGrowing) {
    struct Case {
        std::string body, file;
    } cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},  // no empty line added to a body that ends with a break
        {"a\nb\rc\r\n\r\n", "a\r\nb\r\nc\r\n\r\n"},
        {HardText(), HardText() + "\r\n"},
    };
    // The temporary directory and the note file in it are removed when dir goes out of scope;
    // every case overwrites the same path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        zel::WriteTextFileBody(path, c.body);
        EXPECT_EQ(Contents(path), c.file);
        // What is read back is saved again unchanged: opening and saving never changes a file.
        const std::string reread = zel::ReadTextFileBody(path);
        // Writing what was just read must reproduce the file, so a body read back with its final
        // CRLF is not given a second one.
        zel::WriteTextFileBody(path, reread);
        EXPECT_EQ(Contents(path), c.file);
    }
}

// Reading detects the file's charset and returns Shift_JIS with CRLF breaks. Unlike writing, it
// adds no final break: the EUC-JP cases and "a\rb" end without one and their bodies do too.
TEST(TextFile, ReadAsShiftJisWithCrLf) {
    struct Case {
        const char* what;
        std::string file, body;
    } cases[] = {
        {"Shift_JIS half-width katakana only", Sjis(u"ｱｲｳｴｵ\nｶﾀｶﾅ"), Sjis(u"ｱｲｳｴｵ\r\nｶﾀｶﾅ")},
        {"Shift_JIS extras", HardText() + "\r\n", HardText() + "\r\n"},
        {"UTF-8", "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\n",
         Sjis(u"こんにちは\r\n")},
        {"ISO-2022-JP", "\x1B$B$3$s$K$A$O\x1B(B\r\n", Sjis(u"こんにちは\r\n")},
        {"EUC-JP", "\xB4\xC1\xBB\xFA\xA4\xAB\xA4\xCA\xB8\xF2\xA4\xB8\xA4\xEA\xCA\xB8",
         Sjis(u"漢字かな交じり文")},
        {"EUC-JP hiragana", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF", Sjis(u"こんにちは")},
        {"bare CR", "a\rb", "a\r\nb"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file before it is read.
        Write(path, c.file);
        EXPECT_EQ(zel::ReadTextFileBody(path), c.body);
    }
}

TEST(TextFile, UnreadableAndUnwritableFilesThrow) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    // ADD_FAILURE is reached only if the read returns normally instead of throwing.
    try {
        zel::ReadTextFileBody(missing);
        ADD_FAILURE() << "no error";
    } catch (const zel::ZelError& e) {
        // rfind(prefix, 0) == 0 is a starts-with test: the message must begin with the
        // read-failure text for this path with an empty detail, and anything after that prefix is
        // not checked.
        EXPECT_EQ(
            std::string(e.what()).rfind(zel::text::FileReadFailedMessage(zel::S(missing), ""), 0),
            0u);
    }
    const QString noFolder = dir.filePath(QStringLiteral("no/such/folder.txt"));
    try {
        // The parent folders do not exist and are not created, so the write must throw; again only
        // the message prefix is compared.
        zel::WriteTextFileBody(noFolder, "x");
        ADD_FAILURE() << "no error";
    } catch (const zel::ZelError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(zel::text::kFileWriteFailed, 0), 0u);
    }
}

// --- rows in the store ---

class DraftDb : public zeltest::StoreTest {
  protected:
    // Runs the query on the fixture's connection dm and returns the first value as text.
    std::string Scalar(const std::string& sql) { return zeltest::Scalar(dm, sql); }
    void Row(long long id, long long folder, long long state, const std::string& subject,
             const std::string& body = "old body") {
        // Inserts the row by plain SQL, not through the code under test, with fixed 2020 dates, a
        // fixed sender and size set to the body's byte count; later checks compare against these
        // values to prove a row was left untouched.
        dm.ExecSql(
            "insert into mail (m_id,d_id,flag,s_id,mailfrom,recipients,cc,bcc,date,subject,"
            "priority,body,size,regdate) values (" +
            std::to_string(id) + "," + std::to_string(folder) + ",0," + std::to_string(state) +
            ",'old@example.jp','',"
            "'','','2020-01-01 00:00:00'," +
            zel::SqlChar(subject) + ",'0'," + zel::SqlChar(body) + "," +
            std::to_string(body.size()) + ",'2020-01-01 00:00:00')");
    }
    // "folder/state" of a row, "<none>" without one.
    std::string Place(long long id) {
        return Scalar("select concat(d_id,'/',s_id) from mail where m_id=" + std::to_string(id));
    }
    // The highest id in the table; the copy cases compare it with the id StoreDraft returns for
    // the row it inserted.
    long long MaxId() { return std::stoll(Scalar("select max(m_id) from mail")); }
    // Every field carries the tag, so a value read from the wrong row or column shows up; the body
    // uses CRLF and ends with a break, which keeps it unchanged whether it is stored or written to
    // a file.
    static zel::DraftFields Fields(const std::string& tag) {
        zel::DraftFields f;
        f.from = "from-" + tag;
        f.to = "to-" + tag;
        f.cc = "cc-" + tag;
        f.bcc = "bcc-" + tag;
        f.subject = "subject-" + tag;
        f.body = "line 1 " + tag + "\r\nline 2\r\n";
        return f;
    }
    static void ExpectFields(const std::optional<zel::StoredMessage>& m,
                             const zel::DraftFields& f) {
        // ASSERT_TRUE returns from this helper when no message was read, so the field checks below
        // never dereference an empty optional.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->from, f.from);
        EXPECT_EQ(m->to, f.to);
        EXPECT_EQ(m->cc, f.cc);
        EXPECT_EQ(m->bcc, f.bcc);
        EXPECT_EQ(m->subject, f.subject);
        EXPECT_EQ(m->body, f.body);
    }
};

// With row 41 the only row, the new id is 42: one more than the highest id, not the row count.
TEST_F(DraftDb, InsertTakesNextIdAndStoresEveryColumn) {
    Row(41, 1, 1, "received");
    zel::OutgoingMessage m;
    m.folder = 7;
    m.state = 3;
    m.flag = 1;
    m.from = "a@example.jp";
    m.to = "b@example.jp";
    m.cc = "c@example.jp";
    m.bcc = "d@example.jp";
    m.date = "2024-05-06 07:08:09";
    m.subject = "s";
    m.priority = 2;
    m.body = "b\r\n";
    m.size = 3;
    EXPECT_EQ(zel::InsertOutgoingMessage(dm, m), 42);
    // concat_ws joins every stored column with '|' so one comparison covers all of them, the
    // body's CRLF included.
    EXPECT_EQ(Scalar("select concat_ws('|',d_id,flag,s_id,mailfrom,recipients,cc,bcc,date,subject,"
                     "priority,body,size) from mail where m_id=42"),
              "7|1|3|a@example.jp|b@example.jp|c@example.jp|d@example.jp|2024-05-06 "
              "07:08:09|s|2|b\r\n|3");
    // regdate is not set by the caller; it must be within a minute of the server's now().
    EXPECT_EQ(Scalar("select timestampdiff(second,regdate,now())<60 from mail where m_id=42"), "1");
}

// On an empty table the first id is 1. A date without a time, and a date followed by a quote and
// extra text, must both throw, and the count of 1 shows neither left a row behind.
TEST_F(DraftDb, InsertIntoEmptyStoreIsOneAndBadDateStoresNothing) {
    zel::OutgoingMessage m;
    m.date = zel::NowText();
    EXPECT_EQ(zel::InsertOutgoingMessage(dm, m), 1);
    m.date = "2024-05-06";
    EXPECT_THROW(zel::InsertOutgoingMessage(dm, m), zel::ZelError);
    m.date = "2024-05-06 07:08:09' or '1";
    EXPECT_THROW(zel::InsertOutgoingMessage(dm, m), zel::ZelError);
    EXPECT_EQ(Scalar("select count(*) from mail"), "1");
}

// Another program holds the next id in an open transaction: our insert waits for it, finds the
// id taken once it commits, and moves on to the next one.
TEST_F(DraftDb, InsertMovesOnWhenAnotherProgramTookTheId) {
    Row(1, 1, 1, "x");
    // A second connection, separate from dm, plays the other program.
    zel::TDM1 other;
    other.ConnectDatabase(Db().Params());
    // The uncommitted insert of id 2 holds that row until commit, so dm's insert of the same id
    // has to wait for it.
    other.ExecSql("start transaction");
    other.ExecSql("insert into mail (m_id,d_id,s_id,subject) values (2,1,1,'theirs')");
    // The thread commits after 500 ms, giving dm's insert time to start and block while the
    // transaction is still open.
    std::thread commit([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        other.ExecSql("commit");
    });
    zel::OutgoingMessage m;
    m.date = zel::NowText();
    m.subject = "ours";
    long long id = 0;
    EXPECT_NO_THROW(id = zel::InsertOutgoingMessage(dm, m));
    // Joined only after the insert has returned, so the commit has certainly run before other goes
    // out of scope.
    commit.join();
    // Rows 1 and 2 are taken once the other program commits, so the insert ends up at 3 and the
    // other program's row keeps its subject.
    EXPECT_EQ(id, 3);
    EXPECT_EQ(Scalar("select subject from mail where m_id=2"), "theirs");
    EXPECT_EQ(Scalar("select subject from mail where m_id=3"), "ours");
}

// In these cases the row is copied when a sent row (state 4) is saved or a template (state 5) is
// sent, and updated otherwise. A save keeps a draft's folder unless it is 0 (7 stays 7, 0 becomes
// 3), while a send moves the row to the folder asked for.
TEST_F(DraftDb, StoreDraftFolderAndStateRules) {
    struct Case {
        const char* what;
        long long folder, state;        // of the stored row
        long long askFolder, askState;  // what the editor asks for
        zel::DraftStore kind;
        std::string rowAfter;  // "folder/state" of the tab's row afterwards
        std::string copy;      // "folder/state" of the new row, "" when none
    } cases[] = {
        {"first save of a new draft", 0, 3, 3, 3, zel::DraftStore::Updated, "3/3", ""},
        {"draft moved to another folder", 7, 3, 3, 3, zel::DraftStore::Updated, "7/3", ""},
        {"saved draft saved again", 3, 3, 3, 3, zel::DraftStore::Updated, "3/3", ""},
        {"saving a sent message", 2, 4, 3, 3, zel::DraftStore::Copied, "2/4", "3/3"},
        {"sending a template", 9, 5, 2, 4, zel::DraftStore::Copied, "9/5", "2/4"},
        {"saving a template", 9, 5, 3, 3, zel::DraftStore::Updated, "9/5", ""},
        {"sending a saved draft", 3, 3, 2, 4, zel::DraftStore::Updated, "2/4", ""},
        {"sending a draft from another folder", 7, 3, 2, 4, zel::DraftStore::Updated, "2/4", ""},
        {"sending a new draft", 0, 3, 2, 4, zel::DraftStore::Updated, "2/4", ""},
    };
    // Ids start at 101. Each Row is the highest id, so a copy takes id + 1.
    long long id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        // Each case gets a fresh row with the "old subject" and "old body" values that the copy
        // check compares against.
        Row(id, c.folder, c.state, "old subject");
        const zel::DraftFields f = Fields(std::to_string(id));
        const zel::StoredDraft r = zel::StoreDraft(dm, id, c.askFolder, c.askState, f);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(Place(id), c.rowAfter);
        // Updated in place: same id, the new fields, size equal to the body's byte count and the
        // date reset to now.
        if (c.copy.empty()) {
            EXPECT_EQ(r.messageId, id);
            ExpectFields(zel::ReadStoredMessage(dm, id), f);
            EXPECT_EQ(Scalar("select concat(size,'|',timestampdiff(second,date,now())<60) from "
                             "mail where m_id=" +
                             std::to_string(id)),
                      std::to_string(f.body.size()) + "|1");
        } else {
            // Copied: the new row has the highest id, flag and priority 0, and the size of the new
            // body.
            EXPECT_EQ(r.messageId, MaxId());
            EXPECT_GT(r.messageId, id);
            EXPECT_EQ(Place(r.messageId), c.copy);
            ExpectFields(zel::ReadStoredMessage(dm, r.messageId), f);
            EXPECT_EQ(Scalar("select concat(flag,'|',priority,'|',size) from mail where m_id=" +
                             std::to_string(r.messageId)),
                      "0|0|" + std::to_string(f.body.size()));
            // The old row is left exactly as it was.
            EXPECT_EQ(Scalar("select concat(subject,'|',body,'|',date) from mail where m_id=" +
                             std::to_string(id)),
                      "old subject|old body|2020-01-01 00:00:00");
            // Numbering goes on from the copy's id, since the next Row would otherwise reuse id +
            // 1, which the copy now holds.
            id = r.messageId;
        }
    }
}

TEST_F(DraftDb, StoreDraftOfAVanishedRowThrowsAndStoresNothing) {
    // The row is inserted and deleted again, so id 5 is one the tab knew but the store no longer
    // has.
    Row(5, 0, 3, "x");
    dm.ExecSql("delete from mail where m_id=5");
    try {
        zel::StoreDraft(dm, 5, 3, 3, Fields("a"));
        ADD_FAILURE() << "no error";
    } catch (const zel::ZelError& e) {
        // The whole message is compared here, not just a prefix, and the count of 0 shows the save
        // did not recreate the row.
        EXPECT_EQ(std::string(e.what()), zel::text::DraftRowMissingMessage(5));
    }
    EXPECT_EQ(Scalar("select count(*) from mail"), "0");
}

// A statement the server refuses inside the save leaves the rows as they were, and the next
// statements on the connection are not part of an open transaction.
TEST_F(DraftDb, FailedCopyLeavesTheStoreAsItWas) {
    // Row 1 is sent (2/4), so saving it as 3/3 takes the copy path, whose insert into folder 3 the
    // trigger refuses.
    Row(1, 2, 4, "sent");
    dm.ExecSql(
        "create trigger refuse_drafts before insert on mail for each row "
        "if new.d_id=3 then signal sqlstate '45000' set message_text='no drafts today'; end if");
    try {
        zel::StoreDraft(dm, 1, 3, 3, Fields("a"));
        ADD_FAILURE() << "no error";
    } catch (const zel::ZelError& e) {
        // The server's message_text from the trigger becomes the exception's whole message.
        EXPECT_EQ(std::string(e.what()), "no drafts today");
    }
    EXPECT_EQ(Scalar("select count(*) from mail"), "1");
    EXPECT_EQ(Place(1), "2/4");
    // @@in_transaction of 0 means no transaction was left open on dm after the failed save.
    EXPECT_EQ(Scalar("select @@in_transaction"), "0");
    // The connection goes on working.
    Row(2, 0, 3, "new");
    EXPECT_EQ(zel::StoreDraft(dm, 2, 3, 3, Fields("b")).kind, zel::DraftStore::Updated);
    EXPECT_EQ(Place(2), "3/3");
}

TEST_F(DraftDb, TextFileTabWritesTheFileAndLeavesTheStore) {
    QTemporaryDir dir;
    Row(1, 0, 3, "old subject");
    zel::DraftFields f = Fields("file");
    f.textFile = zel::S(dir.filePath(QStringLiteral("memo.txt")));
    // With textFile set, the body goes to that file and the row is not touched; messageId stays
    // the tab's own id.
    const zel::StoredDraft r = zel::StoreDraft(dm, 1, 3, 3, f);
    EXPECT_EQ(r.kind, zel::DraftStore::WrittenToFile);
    EXPECT_EQ(r.messageId, 1);
    // The file holds the body exactly, because Fields' body already ends with CRLF and so gets no
    // extra break.
    EXPECT_EQ(Contents(zel::Q(f.textFile)), f.body);
    EXPECT_EQ(Scalar("select concat(d_id,'/',s_id,'|',subject,'|',body) from mail"),
              "0/3|old subject|old body");

    // A file that cannot be written: the error, and still nothing stored.
    f.textFile = zel::S(dir.filePath(QStringLiteral("no/such/folder/memo.txt")));
    // The write into folders that do not exist throws, and the row below still holds its old
    // values.
    EXPECT_THROW(zel::StoreDraft(dm, 1, 3, 3, f), zel::ZelError);
    EXPECT_EQ(Scalar("select concat(d_id,'/',s_id,'|',subject,'|',body) from mail"),
              "0/3|old subject|old body");
}

TEST_F(DraftDb, OnlyTheMarkMakesATextFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("memo.txt"));
    Write(file, "as it was\r\n");
    // A subject that reads like a path is a mail like any other: stored, no file touched.
    Row(1, 0, 3, "x");
    zel::DraftFields mail = Fields("m");
    mail.subject = zel::S(file);
    EXPECT_EQ(zel::StoreDraft(dm, 1, 3, 3, mail).kind, zel::DraftStore::Updated);
    EXPECT_EQ(Scalar("select subject from mail where m_id=1"), zel::S(file));
    EXPECT_EQ(Contents(file), "as it was\r\n");
    // A text-file tab that is sent is recorded as sent mail; its file stays as it was.
    Row(2, 0, 3, "x");
    zel::DraftFields sent = Fields("s");
    sent.textFile = zel::S(file);
    // Asking for 2/4 is a send, so the row is updated as sent mail with the body even though
    // textFile is set.
    EXPECT_EQ(zel::StoreDraft(dm, 2, 2, 4, sent).kind, zel::DraftStore::Updated);
    EXPECT_EQ(Place(2), "2/4");
    EXPECT_EQ(Scalar("select body from mail where m_id=2"), sent.body);
    EXPECT_EQ(Contents(file), "as it was\r\n");
}

TEST_F(DraftDb, TabTextsSurviveEveryWayByteForByte) {
    const std::string t = HardText();
    // The members are in declaration order: from, to, cc, bcc, subject and body, with the last two
    // members left empty. Every field mixes HardText with a suffix so swapped columns are caught.
    const zel::DraftFields f{t + "f", t + "t", t + "c", t + "b", t, t + "\r\n" + t + "\r\n",
                             {},      {}};
    // A new row.
    zel::OutgoingMessage m;
    m.from = f.from;
    m.to = f.to;
    m.cc = f.cc;
    m.bcc = f.bcc;
    m.subject = f.subject;
    m.body = f.body;
    m.date = zel::NowText();
    const long long id = zel::InsertOutgoingMessage(dm, m);
    ExpectFields(zel::ReadStoredMessage(dm, id), f);
    // Half-width katakana alone, which reads as EUC-JP to the charset detection.
    m.subject = Sjis(u"ｱｲｳｴｵ");
    m.body = Sjis(u"ｶﾀｶﾅ\r\n");
    const std::optional<zel::StoredMessage> kana =
        zel::ReadStoredMessage(dm, zel::InsertOutgoingMessage(dm, m));
    ASSERT_TRUE(kana);
    EXPECT_EQ(kana->subject, m.subject);
    EXPECT_EQ(kana->body, m.body);
    // Rewritten, and copied (the sent row).
    Row(50, 0, 3, "x");
    // Row 50 is a new draft and is updated in place; row 60 is sent and is copied to a new id.
    zel::StoreDraft(dm, 50, 3, 3, f);
    ExpectFields(zel::ReadStoredMessage(dm, 50), f);
    Row(60, 2, 4, "x");
    const long long copy = zel::StoreDraft(dm, 60, 3, 3, f).messageId;
    ExpectFields(zel::ReadStoredMessage(dm, copy), f);
    // Replied to.
    dm.ExecSql("update mail set replyto=" + zel::SqlChar(t + "r") + " where m_id=50");
    // Reply to all, not a forward; the two empty paths are not needed because row 50 has no
    // attachments.
    const std::optional<zel::ReplyDraft> r = zel::BuildReply(dm, 50, true, false, "", "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->subject, "Re: " + t);
    // Reply to all joins Reply-To, From and the original To with commas; cc is copied, and the
    // body starts with "<From> wrote:", then an empty line, then each stored line prefixed with
    // '>'.
    EXPECT_EQ(r->to, t + "r," + t + "f," + t + "t");
    EXPECT_EQ(r->cc, t + "c");
    EXPECT_EQ(r->body, t + "f wrote:\r\n\r\n>" + t + "\r\n>" + t + "\r\n");
}

TEST_F(DraftDb, ReadStoredMessageAndReadOnlyStates) {
    Row(1, 1, 1, "received");
    const std::optional<zel::StoredMessage> m = zel::ReadStoredMessage(dm, 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->subject, "received");
    EXPECT_EQ(m->state, 1);
    EXPECT_EQ(m->from, "old@example.jp");
    EXPECT_EQ(m->body, "old body");
    // A missing id gives nullopt, not an exception.
    EXPECT_EQ(zel::ReadStoredMessage(dm, 2), std::nullopt);
    // States 0, 1, 2 and 6 open read-only; 3, 4 and 5, the draft, sent and template states of the
    // StoreDraft cases, stay editable.
    for (long long s : {0, 1, 2, 6}) EXPECT_TRUE(zel::OpensReadOnly(s)) << s;
    for (long long s : {3, 4, 5}) EXPECT_FALSE(zel::OpensReadOnly(s)) << s;
}

TEST_F(DraftDb, DeleteUnsavedDraftsRemovesFolderZeroOnly) {
    Row(1, 0, 3, "a");
    Row(2, 0, 3, "b");
    Row(3, 3, 3, "c");
    Row(4, 1, 1, "d");
    // Only folder 0 counts: row 3 has the same state 3 as rows 1 and 2 and survives because its
    // folder is 3.
    zel::DeleteUnsavedDrafts(dm);
    EXPECT_EQ(Scalar("select group_concat(m_id order by m_id) from mail"), "3,4");
}

// The main connection is lost (the server ended the session): the next call opens it again
// and does its work.
TEST_F(DraftDb, LostConnectionIsOpenedAgainByTheNextCall) {
    zel::TDM1 admin;
    admin.ConnectDatabase(Db().Params());
    // Scalar runs on dm, so the id killed is dm's own session, and the kill is sent through the
    // separate admin connection.
    auto kill = [&] { admin.ExecSql("kill connection " + Scalar("select connection_id()")); };
    Row(1, 0, 3, "x");

    kill();
    EXPECT_EQ(zel::StoreDraft(dm, 1, 3, 3, Fields("a")).kind, zel::DraftStore::Updated);
    EXPECT_EQ(Place(1), "3/3");

    kill();
    zel::OutgoingMessage m;
    m.date = zel::NowText();
    // Row 1 exists, so after reconnecting the insert takes id 2, which the read below then finds.
    EXPECT_EQ(zel::InsertOutgoingMessage(dm, m), 2);

    kill();
    EXPECT_TRUE(zel::ReadStoredMessage(dm, 2));
}

TEST_F(DraftDb, WithoutConnectionNothingIsReportedAsSaved) {
    Row(1, 0, 3, "x");
    dm.Disconnect();
    // After Disconnect both writes throw instead of returning an id, while the read below returns
    // nullopt, the same as for a missing row.
    EXPECT_THROW(zel::StoreDraft(dm, 1, 3, 3, Fields("a")), zel::ZelError);
    zel::OutgoingMessage m;
    m.date = zel::NowText();
    EXPECT_THROW(zel::InsertOutgoingMessage(dm, m), zel::ZelError);
    EXPECT_EQ(zel::ReadStoredMessage(dm, 1), std::nullopt);
}

// --- threading of replies ---

TEST(ReplyThreading, FromTheStoredHeader) {
    // Twenty-five references, <r1@x> up to <r25@x>.
    const std::string many = [] {
        std::string refs;
        for (int i = 1; i <= 25; ++i) refs += " <r" + std::to_string(i) + "@x>";
        return refs;
    }();
    // The chain kept from those: the first reference, the last eighteen (r8 to r25) and the
    // message's own id, twenty ids in all.
    const std::string kept = [] {
        std::string refs = "<r1@x>";
        for (int i = 8; i <= 25; ++i) refs += " <r" + std::to_string(i) + "@x>";
        return refs + " <m@x>";
    }();
    struct Case {
        const char* what;
        std::string header;
        zel::Threading threading;
    } cases[] = {
        {"a first message", "From: a@x\r\nMessage-ID: <m@x>\r\nSubject: s\r\n", {"<m@x>", "<m@x>"}},
        {"references and the id",
         "References: <a@x> <b@x>\r\nMessage-ID: <m@x>\r\n",
         {"<m@x>", "<a@x> <b@x> <m@x>"}},
        {"folded references, LF lines",
         "Message-Id: <m@x>\nReferences: <a@x>\n\t<b@x>\n  <c@x>\nSubject: s\n",
         {"<m@x>", "<a@x> <b@x> <c@x> <m@x>"}},
        {"one parent id, no references",
         "In-Reply-To: <p@x>\r\nMessage-ID: <m@x>\r\n",
         {"<m@x>", "<p@x> <m@x>"}},
        {"a parent with a comment",
         "In-Reply-To: <p@x> (Taro's mail)\r\nMessage-ID: <m@x>\r\n",
         {"<m@x>", "<p@x> <m@x>"}},
        {"two parent ids are no chain",
         "In-Reply-To: <p@x> <q@x>\r\nMessage-ID: <m@x>\r\n",
         {"<m@x>", "<m@x>"}},
        {"references win over the parent",
         "In-Reply-To: <p@x>\r\nReferences: <a@x>\r\nMessage-ID: <m@x>\r\n",
         {"<m@x>", "<a@x> <m@x>"}},
        {"folded message id", "MESSAGE-ID:\r\n <m@x>\r\n", {"<m@x>", "<m@x>"}},
        {"bare message id", "Message-ID: m@x\r\n", {"<m@x>", "<m@x>"}},
        {"no message id", "From: a@x\r\nReferences: <a@x>\r\n", {}},
        {"empty message id", "Message-ID: \r\nReferences: <a@x>\r\n", {}},
        {"an id with a blank is none", "Message-ID: <m @x>\r\n", {}},
        {"8-bit id is none", "Message-ID: <\x95\x5C@x>\r\n", {}},
        {"a look-alike field", "Message-IDs: <n@x>\r\nX-Message-ID: <o@x>\r\n", {}},
        {"only the header block", "Subject: s\r\n\r\nMessage-ID: <m@x>\r\n", {}},
        {"broken brackets are passed over",
         "References: <<a@x> <b@x <c@x>\r\nMessage-ID: <m@x>\r\n",
         {"<m@x>", "<a@x> <c@x> <m@x>"}},
        {"the first and the last of many",
         "References:" + many + "\r\nMessage-ID: <m@x>\r\n",
         {"<m@x>", kept}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(zel::ReplyThreading(c.header), c.threading) << c.what;
    // A Message-ID of 300 characters inside the brackets is treated as none, giving an empty
    // Threading.
    EXPECT_EQ(zel::ReplyThreading("Message-ID: <" + std::string(300, 'a') + "@x>"),
              zel::Threading{});
}

TEST(ReplyThreading, DraftHeaderLinesGiveItBack) {
    const zel::Threading cases[] = {
        {"<m@x>", "<a@x> <b@x> <m@x>"},
        {"<m@x>", "<m@x>"},
        {},
    };
    // Writing the header lines and reading them back must give the same Threading, the empty one
    // included.
    for (const zel::Threading& t : cases)
        EXPECT_EQ(zel::DraftThreading(zel::DraftThreadingHeader(t)), t) << t.references;
    EXPECT_EQ(zel::DraftThreadingHeader({"<m@x>", "<a@x> <m@x>"}),
              "In-Reply-To: <m@x>\r\nReferences: <a@x> <m@x>\r\n");
    // An empty Threading writes no header lines at all.
    EXPECT_EQ(zel::DraftThreadingHeader({}), "");
}

// --- reply and forward ---

class ReplyDb : public DraftDb {
  protected:
    void Received(long long id, const std::string& from, const std::string& replyTo,
                  const std::string& to, const std::string& cc, const std::string& subject,
                  const std::string& body) {
        // Inserts a received row (folder 1, state 1) with a fixed date and no header, so the
        // threading tests set the header themselves.
        dm.ExecSql(
            "insert into mail (m_id,d_id,flag,s_id,mailfrom,replyto,recipients,cc,date,"
            "subject,body) values (" +
            std::to_string(id) + ",1,0,1," + zel::SqlChar(from) + "," + zel::SqlChar(replyTo) +
            "," + zel::SqlChar(to) + "," + zel::SqlChar(cc) + ",'2024-01-01 00:00:00'," +
            zel::SqlChar(subject) + "," + zel::SqlChar(body) + ")");
    }
};

TEST_F(ReplyDb, AddressesAndSubject) {
    struct Case {
        const char* what;
        std::string replyTo, to;  // of the received message
        bool toAll, forward;
        std::string subject, newTo, newCc;
    } cases[] = {
        {"reply without Reply-To", "", "me@x", false, false, "Re: Hi", "f@x", ""},
        {"reply with Reply-To", "r@x", "me@x", false, false, "Re: Hi", "r@x", ""},
        {"to all", "r@x", "me@x", true, false, "Re: Hi", "r@x,f@x,me@x", "c@x"},
        {"to all, Reply-To is From", "f@x", "me@x", true, false, "Re: Hi", "f@x,f@x,me@x", "c@x"},
        {"to all, To is the reply address", "", "f@x", true, false, "Re: Hi", "f@x,f@x", "c@x"},
        {"to all, To differs only in spacing", "", " f@x", true, false, "Re: Hi", "f@x,f@x, f@x",
         "c@x"},
        {"forward", "r@x", "me@x", false, true, "Fwd: Hi", "", ""},
    };
    long long id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Received(++id, "f@x", c.replyTo, c.to, "c@x", "Hi", "b");
        const std::optional<zel::ReplyDraft> r =
            zel::BuildReply(dm, id, c.toAll, c.forward, "/nonexistent", "/nonexistent");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->subject, c.subject);
        EXPECT_EQ(r->to, c.newTo);
        EXPECT_EQ(r->cc, c.newCc);
        EXPECT_TRUE(r->attachments.empty());
        EXPECT_TRUE(r->missing.empty());
    }
    Received(++id, "f@x", "", "me@x", "", "Re: Hi", "");
    // An existing "Re: " is not collapsed: another one is added in front, and a forward adds "Fwd:
    // " the same way.
    EXPECT_EQ(zel::BuildReply(dm, id, false, false, "", "")->subject, "Re: Re: Hi");
    EXPECT_EQ(zel::BuildReply(dm, id, false, true, "", "")->subject, "Fwd: Re: Hi");
    // An id with no row gives nullopt.
    EXPECT_EQ(zel::BuildReply(dm, 999, false, false, "", ""), std::nullopt);
}

TEST_F(ReplyDb, RepliesTakeTheThreadingAndDraftsKeepIt) {
    Received(1, "f@x", "", "me@x", "", "s", "b");
    // The SQL escapes \r\n and \t become real CR, LF and tab in the stored header, so References
    // is folded over two lines.
    dm.ExecSql(
        "update mail set header='Message-ID: <m@x>\\r\\nReferences: <a@x>\\r\\n\\t<b@x>\\r\\n' "
        "where m_id=1");
    const zel::Threading expected{"<m@x>", "<a@x> <b@x> <m@x>"};
    EXPECT_EQ(zel::BuildReply(dm, 1, false, false, "", "")->threading, expected);
    EXPECT_EQ(zel::BuildReply(dm, 1, true, false, "", "")->threading, expected);
    // A forward takes no threading, even from a header that has it.
    EXPECT_EQ(zel::BuildReply(dm, 1, false, true, "", "")->threading, zel::Threading{});

    // Saved as a draft, and the draft copied from a sent row, the header lines come back.
    Row(2, 0, 3, "draft");
    zel::DraftFields f = Fields("d");
    f.header = zel::DraftThreadingHeader(expected);
    zel::StoreDraft(dm, 2, 3, 3, f);
    EXPECT_EQ(zel::DraftThreading(zel::ReadStoredMessage(dm, 2)->header), expected);
    Row(3, 2, 4, "sent");
    const long long copy = zel::StoreDraft(dm, 3, 3, 3, f).messageId;
    // The copy made from the sent row 3 keeps the same threading header lines as the updated draft
    // 2.
    EXPECT_EQ(zel::DraftThreading(zel::ReadStoredMessage(dm, copy)->header), expected);
    // A save without threading clears it; the lone line break left marks the row as the
    // editor's (a template made of it is the user's own).
    zel::StoreDraft(dm, 2, 3, 3, Fields("d"));
    EXPECT_EQ(zel::ReadStoredMessage(dm, 2)->header, "\r\n");
    EXPECT_TRUE(zel::DraftThreading("\r\n").inReplyTo.empty());
}

TEST_F(ReplyDb, BodyIsQuotedUnderTheAttribution) {
    struct Case {
        std::string stored, quoted;
    } cases[] = {
        {"", ""},
        {"one", ">one\r\n"},
        {"one\r\ntwo\r\n", ">one\r\n>two\r\n"},
        {"one\r\n\r\n> old\r\n", ">one\r\n>\r\n>> old\r\n"},
        {"lf\nonly", ">lf\r\n>only\r\n"},
    };
    long long id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The attribution repeats From as stored, name and address together.
        Received(++id, Sjis(u"山田 <y@x>"), "", "me@x", "", "s", c.stored);
        EXPECT_EQ(zel::BuildReply(dm, id, false, false, "", "")->body,
                  Sjis(u"山田 <y@x> wrote:\r\n\r\n") + c.quoted);
    }
}

TEST_F(ReplyDb, ForwardExtractsTheAttachmentsAndNamesTheMissingOnes) {
    QTemporaryDir tenp, temp;
    Received(1, "f@x", "", "me@x", "", "files", "see\r\n");
    // rowfile names the raw file inside tenp; "base64" rows are decoded and "copy" rows are copied
    // as they are.
    auto attach = [&](const std::string& name, const std::string& encode, long long rowfile) {
        dm.ExecSql("insert into attachment (m_id,filename,encode,rowfile) values (1," +
                   zel::SqlChar(name) + "," + zel::SqlChar(encode) + "," + std::to_string(rowfile) +
                   ")");
    };
    attach(Sjis(u"表ソ.txt"), "base64", 1);                 // a_id 1
    attach("gone.bin", "copy", 2);                          // a_id 2, its raw file is missing
    attach("b.dat", "copy", 3);                             // a_id 3
    attach("b.dat", "copy", 4);                             // a_id 4, the same name
    Write(tenp.filePath(QStringLiteral("1")), "5pel5pys");  // base64 of two kanji in UTF-8
    Write(tenp.filePath(QStringLiteral("3")), "first\r\n");
    Write(tenp.filePath(QStringLiteral("4")), "second\r\n");
    const std::string tempDir = zel::S(temp.path());
    const std::optional<zel::ReplyDraft> r =
        zel::BuildReply(dm, 1, false, true, zel::S(tenp.path()), tempDir);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->to, "");
    EXPECT_EQ(r->cc, "");
    EXPECT_EQ(r->body, "f@x wrote:\r\n\r\n>see\r\n");
    // Each file in a new folder of its own directly under TempDir, under its own name.
    ASSERT_EQ(r->attachments.size(), 3u);
    const std::string names[] = {Sjis(u"表ソ.txt"), "b.dat", "b.dat"};
    std::set<QString> folders;
    for (std::size_t i = 0; i < 3; ++i) {
        const QFileInfo file(zel::Q(r->attachments[i]));
        EXPECT_EQ(zel::S(file.fileName()), names[i]);
        // The file's folder sits directly under TempDir: the parent of that folder equals temp's
        // cleaned path.
        EXPECT_EQ(QFileInfo(file.path()).path(), QDir::cleanPath(temp.path()));
        EXPECT_TRUE(file.dir().dirName().startsWith(QStringLiteral("forward-")));
        folders.insert(file.path());
    }
    // Three different folders, so the two files named b.dat do not overwrite each other.
    EXPECT_EQ(folders.size(), 3u);
    // The missing one leaves no folder behind.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    // A second forward of the same message writes over none of the first one's files.
    const std::optional<zel::ReplyDraft> again =
        zel::BuildReply(dm, 1, false, true, zel::S(tenp.path()), tempDir);
    ASSERT_TRUE(again && again->attachments.size() == 3u);
    // The second forward gets new paths for every file, so it leaves the first forward's files in
    // place.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(again->attachments[i], r->attachments[i]);
    EXPECT_EQ(Contents(zel::Q(r->attachments[0])), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(Contents(zel::Q(r->attachments[1])), "first\r\n");
    EXPECT_EQ(Contents(zel::Q(r->attachments[2])), "second\r\n");
    // Only the attachment whose raw file is missing is named, and it adds nothing to attachments.
    EXPECT_EQ(r->missing, std::vector<std::string>{"gone.bin"});
}

}  // namespace
