// Storing received messages in the private MariaDB: the mail row, attachment rows and raw
// files, the duplicate test, a taken id, bytes the store cannot keep, a large attachment.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_text.h"
#include "codec/base64.h"
#include "core/receive/attachments.h"
#include "core/receive/message_store.h"
#include "core/store/sources.h"
#include "core/store/sqltext.h"
#include "store_fixture.h"

namespace {

using zeltest::Scalar;
using zeltest::Sjis;

// Reads the whole file as raw bytes with no newline translation; a missing or unreadable file
// yields an empty string rather than an error, so a wrong fixture name shows up as a mismatched
// expectation.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fixture that gives each test a fresh store from StoreTest plus a private temporary folder for
// raw attachment files, and a context wired to both.
class StoreMessageTest : public zeltest::StoreTest {
  protected:
    // The time zone is fixed to nine hours ahead of UTC before the store starts, so any local-time
    // conversion gives the same stored dates on every host.
    void SetUp() override {
        setenv("TZ", "JST-9", 1);
        tzset();
        StoreTest::SetUp();
        // A skipped store leaves root_ empty, which is what lets TearDown tell that no temporary
        // folder exists to remove.
        if (IsSkipped()) return;
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char folder[] = "/tmp/zel-tenp-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root_ = folder;
        // The raw-file folder sits two levels below root_, so a name climbing out with ".." would
        // still land inside root_, where the hostile-name test can look for it and TearDown
        // removes it.
        tenp_ = root_ + "/a/tenp";
        std::filesystem::create_directories(tenp_);
        ctx.dm = &dm;
        ctx.tenpDir = tenp_;
        // Every id the store reports as stored is appended here, so tests can compare it with the
        // id they asked for.
        ctx.stored = [this](std::int64_t id) { storedIds.push_back(id); };
    }
    void TearDown() override {
        StoreTest::TearDown();
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }

    // Reads a fixture, its headers and stores it under id.
    zel::StoreOutcome Store(const std::string& file, std::int64_t id,
                            zel::MessageHeaders* headersOut = nullptr) {
        // The parsed headers are copied out only on request, so a test can compare the stored
        // header column with exactly what the parser produced.
        const zel::ParsedMessage m =
            zel::ParseMessage(ReadFile(std::string(ZEL_MAIL_DATA) + "/" + file));
        if (headersOut) *headersOut = m.headers;
        return zel::StoreParsed(m, id, ctx);
    }
    // Unlike Store, this goes through StoreMessage on joined text, so the message can be built
    // inline.
    zel::StoreOutcome StoreLines(std::vector<std::string> lines, std::int64_t id) {
        return zel::StoreMessage(zel::JoinMessageLines(lines), id, ctx);
    }
    // The column argument is an SQL expression pasted into the query, so concat_ws or a comparison
    // can check several fields in one result string.
    std::string Mail(std::int64_t id, const std::string& column) {
        return Scalar(dm, "select " + column + " from mail where m_id=" + std::to_string(id));
    }
    // Raw attachment files are named by their rowfile number alone, inside the context's folder.
    std::string RawFile(const std::string& rowfile) { return ReadFile(tenp_ + "/" + rowfile); }

    zel::MessageStoreContext ctx;
    std::vector<std::int64_t> storedIds;
    std::string root_;
    std::string tenp_;
};

// The mail size is the body bytes plus the still-encoded html bytes: 12 bytes of Shift_JIS text
// (five two-byte characters and CRLF) plus 27 quoted-printable bytes gives 39.
TEST_F(StoreMessageTest, AlternativeRowAttachmentAndFile) {
    zel::MessageHeaders h;
    const zel::StoreOutcome out = Store("alternative.eml", 1, &h);
    EXPECT_TRUE(out.isNew);
    EXPECT_EQ(out.id, 1);
    EXPECT_EQ(storedIds, std::vector<std::int64_t>{1});
    const std::string body = Sjis(u"平文の本文\r\n");
    const std::string html = "<p>=E6=9C=AC=E6=96=87</p>\r\n";
    EXPECT_EQ(Mail(1,
                   "concat_ws('|',d_id,flag,s_id,mailfrom,recipients,cc,replyto,date,subject,"
                   "priority)"),
              "1|1|1|sender@example.jp|taro@example.jp|||2024-01-15 10:20:30|alternative|3");
    EXPECT_EQ(Mail(1, "body"), body);
    EXPECT_EQ(Mail(1, "size"), std::to_string(body.size() + html.size()));
    EXPECT_EQ(Mail(1, "header"), h.headerBlock) << "the header block is kept with the row";
    EXPECT_EQ(Mail(1, "regdate is not null"), "1");
    // The html part gets a generated name and keeps its transfer encoding, so its raw file holds
    // the encoded text, not the decoded html.
    EXPECT_EQ(Scalar(dm, "select concat_ws('|',m_id,filename,encode,rowfile) from attachment"),
              "1|1.html|quoted-printable|1");
    EXPECT_EQ(RawFile("1"), html);
}

// With no Date and no priority header the row gets 1899-12-30 00:00:00 and priority 5; with no
// attachment flag is 0 and size is the body alone.
TEST_F(StoreMessageTest, DecodedFieldsMissingDateAndPriority) {
    Store("folded-subject.eml", 2);
    EXPECT_EQ(Mail(2, "concat_ws('|',subject,mailfrom,date,priority,flag,size)"),
              Sjis(u"お見積りのご案内|山田 <yamada@example.jp>|1899-12-30 00:00:00|5|0|") +
                  std::to_string(Sjis(u"本文です。\r\n").size()));
    EXPECT_EQ(Scalar(dm, "select count(*) from attachment"), "0");
}

// When the attachment comes before the text, the later text still becomes the body; size is 20
// base64 bytes plus 11 text bytes, 31.
TEST_F(StoreMessageTest, AttachmentBeforeTextKeepsTheTextAsBody) {
    Store("mixed-pdf-first.eml", 3);
    const std::string pdf = "JVBERi0xLjQgdGlueQo=";
    const std::string late = "late text\r\n";
    EXPECT_EQ(Mail(3, "body"), late);
    EXPECT_EQ(Mail(3, "concat(flag,'|',size)"), "1|" + std::to_string(pdf.size() + late.size()));
    EXPECT_EQ(Scalar(dm,
                     "select group_concat(filename,'/',encode,'/',rowfile order by rowfile) "
                     "from attachment where m_id=3"),
              "report.pdf/base64/1");
    EXPECT_EQ(RawFile("1"), pdf);
}

// Rows are read in rowfile order, so the six expected values follow storage order across all three
// messages, each decoded with its own encode column.
TEST_F(StoreMessageTest, StoredAttachmentsDecodeToTheirBytes) {
    Store("nested.eml", 1);
    Store("rfc2231-names.eml", 2);
    Store("labelled-parts.eml", 3);
    zel::RowSet rows;
    dm.OpenRowSet("select rowfile,encode,filename from attachment order by rowfile", rows);
    std::vector<std::string> decoded;
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        const auto bytes =
            zel::DecodeAttachment(RawFile(std::string(rows.Value(r, 0))), rows.Value(r, 1));
        ASSERT_TRUE(bytes) << rows.Value(r, 2);
        decoded.push_back(*bytes);
    }
    EXPECT_EQ(decoded, (std::vector<std::string>{"<p>html of nested</p>\r\n",
                                                 std::string("\x89PNG\r\n\x1a\n", 8), "%PD",
                                                 "ABC", "line\r\n", Sjis(u"シフトJIS\r\n")}));
}

// The source table must exist before storing; message 1 is stored before keepSource is set, so
// only message 2 has its source kept.
TEST_F(StoreMessageTest, SourceKeptWhenAsked) {
    zel::EnsureSourceTable(dm, zel::Conn::Main);
    const std::string text = ReadFile(std::string(ZEL_MAIL_DATA) + "/nested.eml");
    Store("folded-subject.eml", 1);
    ctx.keepSource = true;
    Store("nested.eml", 2);
    EXPECT_FALSE(zel::ReadSource(dm, zel::Conn::Main, 1));
    const auto source = zel::ReadSource(dm, zel::Conn::Main, 2);
    ASSERT_TRUE(source);
    EXPECT_TRUE(*source == text) << "the bytes as given";
}

// The row is rewritten to look like an older layout, with a stale attachment row and file, so
// re-decoding can be checked to replace it.
TEST_F(StoreMessageTest, DecodedAgainFromTheSource) {
    ctx.keepSource = true;
    zel::EnsureSourceTable(dm, zel::Conn::Main);
    Store("nested.eml", 1);
    // As an older rule stored it: the text hidden as an attachment, the body empty.
    dm.ExecSql("update mail set body='',subject='old',d_id=5,s_id=2 where m_id=1");
    const std::int64_t oldRow = zel::AddAttachmentRow(dm, 1, "old", "", tenp_);
    ASSERT_TRUE(zel::WriteAttachmentFile(tenp_, oldRow, "old part"));
    const auto source = zel::ReadSource(dm, zel::Conn::Main, 1);
    ASSERT_TRUE(source);
    // Subject, body and attachments are rebuilt from the kept source, while d_id and s_id keep the
    // values set by the update, and the stale attachment's file is deleted.
    zel::ReplaceDecodedMessage(dm, 1, zel::ParseMessage(*source), true, tenp_);
    EXPECT_EQ(Mail(1, "concat_ws('|',subject,body,d_id,s_id,flag)"),
              "nested|plain of nested\r\n|5|2|1");
    EXPECT_EQ(Scalar(dm, "select group_concat(filename order by a_id) from attachment"),
              "1.html," + Sjis(u"添付") + "2,a.pdf");
    EXPECT_FALSE(std::filesystem::exists(tenp_ + "/" + std::to_string(oldRow)));
}

// Quoted-printable and base64 text are decoded before the charset conversion, so the body ends up
// plain Shift_JIS.
TEST_F(StoreMessageTest, TransferEncodedTextIsDecodedBeforeConversion) {
    Store("single-qp-utf8.eml", 1);
    Store("single-base64-utf8.eml", 2);
    Store("mixed-text-base64.eml", 3);
    EXPECT_EQ(
        Mail(1, "body"),
        Sjis(u"価格は=100円です。とても長い行が続きます。とても長い行が続きます。\r\n次の行\r\n"));
    EXPECT_EQ(Mail(2, "body"), Sjis(u"こんにちは\r\n二行目\r\n"));
    EXPECT_EQ(Mail(3, "body"), Sjis(u"添付をお送りします。\r\n"));
}

// The stored name is cut down to "x" and the raw file is named by number, so the header's name
// never becomes a path.
TEST_F(StoreMessageTest, HostileNameNeverLeavesTheFolder) {
    Store("hostile-name.eml", 1);
    EXPECT_EQ(Scalar(dm, "select concat(filename,'|',rowfile) from attachment"), "x|1");
    EXPECT_EQ(RawFile("1"), "evil\r\n");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/x"));
    EXPECT_FALSE(std::filesystem::exists(tenp_ + "/../../x"));
}

// Each byte that is not valid Shift_JIS turns into one "?" while the bytes around it stay as they
// were, and size counts the converted body.
TEST_F(StoreMessageTest, InvalidShiftJisBytesBecomeQuestionMarksOnly) {
    Store("invalid-sjis.eml", 1);
    // 0x80 in the subject; 0xA0, 0x81 before a space and a lone 0x81 at a line end in the body.
    EXPECT_EQ(Mail(1, "subject"), Sjis(u"件名?です"));
    EXPECT_EQ(Mail(1, "body"), Sjis(u"日本語の本文?続き? 終わり\r\n最後?\r\n"));
    EXPECT_EQ(Mail(1, "size"),
              std::to_string(Sjis(u"日本語の本文?続き? 終わり\r\n最後?\r\n").size()));
}

TEST_F(StoreMessageTest, DuplicateTestFindsASubjectTheStoreChanged) {
    // 0x80 is no Shift_JIS byte: the store keeps "?" in its place. The same message received
    // again from a kept mailbox must still be found.
    ctx.keepOnServer = true;
    // The subject is an encoded word whose bytes the store alters on the way in, so the lookup
    // must match the altered form already saved.
    const std::vector<std::string> lines = {"Subject: =?shift_jis?B?YYBi?=", "Date: 1 Jan 2024 00:00:00 +0900",
                                            "", "text"};
    EXPECT_TRUE(StoreLines(lines, 1).isNew);
    EXPECT_EQ(Mail(1, "subject"), "a?b");
    const zel::StoreOutcome again = StoreLines(lines, 2);
    EXPECT_FALSE(again.isNew);
    EXPECT_EQ(again.copy.id, 1);
}

// A found copy returns id 0 and copy.id 1; ageDays 0 means it was stored the same day, and the
// single attachment row shows nothing was added.
TEST_F(StoreMessageTest, DuplicateTestWithMessageId) {
    // Kept on the server: the second retrieval of the same message stores nothing.
    ctx.keepOnServer = true;
    EXPECT_TRUE(Store("alternative.eml", 1).isNew);
    const zel::StoreOutcome again = Store("alternative.eml", 2);
    EXPECT_FALSE(again.isNew);
    EXPECT_EQ(again.id, 0);
    EXPECT_TRUE(again.copy.found);
    EXPECT_EQ(again.copy.id, 1);
    EXPECT_EQ(again.copy.ageDays, 0);
    EXPECT_EQ(storedIds, std::vector<std::int64_t>{1});
    EXPECT_EQ(Scalar(dm, "select count(*) from attachment"), "1");

    // Same date and subject, another Message-ID: another message, stored.
    std::vector<std::string> lines =
        zel::SplitLines(ReadFile(std::string(ZEL_MAIL_DATA) + "/alternative.eml"));
    // rfind at position 0 only matches at the start, so this replaces just the Message-ID header
    // line.
    for (std::string& l : lines)
        if (l.rfind("Message-ID:", 0) == 0) l = "Message-ID: <other@example.jp>";
    EXPECT_TRUE(StoreLines(lines, 3).isNew);

    // Not kept on the server: a message with a Message-ID stored already is still found
    // (a conversation that broke before its deletions took effect).
    ctx.keepOnServer = false;
    // A known Message-ID is a duplicate even when mail is not kept on the server, so ids 2 and 4
    // leave no rows.
    EXPECT_FALSE(StoreLines(lines, 4).isNew);
    EXPECT_EQ(Scalar(dm, "select group_concat(m_id order by m_id) from mail"), "1,3");

    // Without a Message-ID, date and subject decide, and only when kept on the server.
    const std::vector<std::string> plain = {"Subject: same", "Date: 1 Jan 2024 00:00:00 +0900", "",
                                            "text"};
    // Without a Message-ID and not kept on the server, the same date and subject are stored twice,
    // as ids 5 and 6; id 7 is refused only once keepOnServer is true again.
    EXPECT_TRUE(StoreLines(plain, 5).isNew);
    EXPECT_TRUE(StoreLines(plain, 6).isNew);
    ctx.keepOnServer = true;
    EXPECT_FALSE(StoreLines(plain, 7).isNew);
}

// Row 7 already exists, so the store moves to 8, reports 8 to the callback, leaves row 7 untouched
// and ties the attachment to 8.
TEST_F(StoreMessageTest, TakenIdMovesToTheNextFreeOne) {
    // Another program stored a message under the id this one reserved.
    dm.ExecSql("insert into mail (m_id,d_id,subject) values (7,2,'other')");
    const zel::StoreOutcome out = Store("alternative.eml", 7);
    EXPECT_TRUE(out.isNew);
    EXPECT_EQ(out.id, 8);
    EXPECT_EQ(storedIds, std::vector<std::int64_t>{8});
    EXPECT_EQ(Mail(7, "concat(d_id,subject)"), "2other");
    EXPECT_EQ(Mail(8, "subject"), "alternative");
    EXPECT_EQ(Scalar(dm, "select m_id from attachment"), "8");
    EXPECT_EQ(Mail(8, "flag"), "1");
}

// Each thread needs its own connection; a clash on a reserved id is recovered inside StoreMessage,
// so the two threads must end with 120 rows, distinct subjects, and no ZelError.
TEST_F(StoreMessageTest, TwoProgramsStoringAtOnceLoseNothing) {
    // Each reserves max(m_id) + 1 as retrieval does, so both often reserve the same id.
    std::atomic<int> failures{0};
    auto receive = [&](char who) {
        zel::TDM1 other;
        other.ConnectDatabase(Db().Params());
        zel::MessageStoreContext c;
        c.dm = &other;
        c.tenpDir = tenp_;
        for (int i = 0; i < 60; ++i) {
            const std::string text =
                std::string("Subject: ") + who + std::to_string(i) + "\r\n\r\ntext\r\n";
            const std::int64_t id =
                zel::NextId(other, "select max(m_id) from mail", zel::Conn::Second);
            try {
                zel::StoreMessage(text, id, c);
            } catch (const zel::ZelError&) {
                ++failures;
            }
        }
    };
    std::thread first(receive, 'a');
    std::thread second(receive, 'b');
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Scalar(dm, "select count(*) from mail"), "120");
    EXPECT_EQ(Scalar(dm, "select count(distinct subject) from mail"), "120");
}

// Without a raw-file folder, only the database decides rowfile, and 300 distinct values show that
// no two rows got the same number.
TEST_F(StoreMessageTest, TwoProgramsNeverShareARawFile) {
    // Two programs adding attachment rows at once both read the same max(rowfile).
    auto add = [this] {
        zel::TDM1 other;
        other.ConnectDatabase(Db().Params());
        for (int i = 0; i < 150; ++i) zel::AddAttachmentRow(other, 1, "a", "");
    };
    std::thread first(add);
    std::thread second(add);
    first.join();
    second.join();
    EXPECT_EQ(Scalar(dm, "select count(*) from attachment"), "300");
    EXPECT_EQ(Scalar(dm, "select count(distinct rowfile) from attachment"), "300");
}

// Each thread adds its rows inside its own transaction, and the folder is separate so that its
// file count, 200, can be checked exactly.
TEST_F(StoreMessageTest, TwoProgramsStoringInTransactionsNeverShareARawFile) {
    // Inside a transaction neither program sees the other's rows until the commit: the raw
    // file, created only when it does not exist, is what keeps their numbers apart.
    char tmp[] = "/tmp/zel-rowfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    const std::string tenp = tmp;
    auto add = [&] {
        zel::TDM1 other;
        other.ConnectDatabase(Db().Params());
        other.ExecSql2("start transaction");
        for (int i = 0; i < 100; ++i) zel::AddAttachmentRow(other, 1, "a", "", tenp);
        other.ExecSql2("commit");
    };
    std::thread first(add);
    std::thread second(add);
    first.join();
    second.join();
    EXPECT_EQ(Scalar(dm, "select count(*) from attachment"), "200");
    EXPECT_EQ(Scalar(dm, "select count(distinct rowfile) from attachment"), "200");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tenp)) ++files;
    EXPECT_EQ(files, 200u);
    std::filesystem::remove_all(tenp);
}

TEST_F(StoreMessageTest, ThreeMegabyteAttachment) {
    // A fixed seed makes the 3 MiB of pseudo-random bytes the same on every run.
    std::string data(3 * 1024 * 1024, '\0');
    std::mt19937 rng(8);
    for (char& c : data) c = static_cast<char>(rng());
    const std::string b64 = Jconvert::EncodeBase64(data);
    std::vector<std::string> lines = {"Subject: big",
                                      "Content-Type: multipart/mixed; boundary=BIG",
                                      "",
                                      "--BIG",
                                      "Content-Type: text/plain",
                                      "",
                                      "see attached",
                                      "--BIG",
                                      "Content-Type: application/octet-stream",
                                      "Content-Transfer-Encoding: base64",
                                      "Content-Disposition: attachment; filename=big.bin",
                                      ""};
    // At 4 characters for every 3 bytes the text is 4,194,304 characters, so these 76-character
    // lines number 55,189.
    for (std::size_t i = 0; i < b64.size(); i += 76) lines.push_back(b64.substr(i, 76));
    lines.push_back("--BIG--");
    int progress = 0;
    const std::size_t lineCount = lines.size();
    // The callback only counts how often the parser reports progress.
    zel::StoreParsed(zel::ParseMessage(zel::JoinMessageLines(lines), [&](std::size_t, std::size_t) { ++progress; }), 1, ctx);
    // "BIG" turns up inside the base64 text: only "--BIG" ends the part.
    EXPECT_NE(b64.find("BIG"), std::string::npos);
    const std::string file = RawFile("1");
    EXPECT_EQ(file.size(), b64.size());
    EXPECT_TRUE(file == b64);
    EXPECT_TRUE(Jconvert::DecodeBase64(file) == data);
    EXPECT_EQ(Mail(1, "size"),
              std::to_string(std::string("see attached\r\n").size() + b64.size()));
    // 12 header lines, 55,189 data lines and the closing line make 55,202; (55,202 - 2) / 512
    // gives 107 callbacks.
    EXPECT_EQ(progress, static_cast<int>((lineCount - 2) / 512)) << "every 512 body lines";
}

}  // namespace
