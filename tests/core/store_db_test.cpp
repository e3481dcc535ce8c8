// The mail store against the real server: connections, scratch queries, error texts, the
// Shift_JIS round trip of CHAR literals and long bodies, and the tables of inittbl.sql.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/store/sources.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "store_fixture.h"

namespace {

using zel::Conn;
using zel::SqlChar;
using zeltest::StoreTest;
using zeltest::TestDatabase;

// Returns the what() text of a ZelError thrown by f, or "(no error)" when f returns; any other
// exception type passes on to the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::ZelError& e) {
        return e.what();
    }
    return "(no error)";
}

// Inserts a minimal mail row through the main connection.
void InsertMail(zel::TDM1& dm, int mId, int dId, int sId, std::string_view subject,
                std::string_view body = "") {
    // Subject and body go through SqlChar, so callers can pass quotes, NULs and any bytes
    // unescaped. The fixed date is what MailWithoutStateRowIsNotListed reads back.
    dm.ExecSql("insert into mail (m_id,d_id,flag,s_id,subject,body,date) values (" +
               std::to_string(mId) + "," + std::to_string(dId) + ",0," + std::to_string(sId) + "," +
               SqlChar(subject) + "," + SqlChar(body) + ",'2024-05-06 07:08:09')");
}

// Uses the main connection's scratch query and releases it afterwards, so the caller is left with
// no open result.
std::string BodyOf(zel::TDM1& dm, int mId) {
    dm.OpenSql("select body from mail where m_id=" + std::to_string(mId));
    std::string body = dm.SQLQuery2().FieldByName("body");
    dm.ReleaseSql();
    return body;
}

// ---- connecting

class Connection : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test in this fixture needs a live server; without the socket variable they are
        // skipped, not failed.
        if (zeltest::TestDbSocket().empty()) GTEST_SKIP() << "ZEL_TEST_DB_SOCKET is not set";
    }
};

TEST_F(Connection, NotConnectedRules) {
    zel::TDM1 dm;
    EXPECT_FALSE(dm.Connected());
    // While unconnected, the main connection's ExecSql and OpenSql return quietly (0 rows, an
    // inactive result at Eof). Only reading a field from that result throws.
    EXPECT_EQ(dm.ExecSql("this is not sent"), 0);
    dm.OpenSql("this is not sent either");
    EXPECT_FALSE(dm.SQLQuery2().Active());
    EXPECT_TRUE(dm.SQLQuery2().Eof());
    EXPECT_EQ(dm.SQLQuery2().RecordCount(), 0);
    // A command that reads a result it never got stops.
    EXPECT_EQ(ErrorOf([&] { dm.SQLQuery2().Field(0); }), zel::kNotConnectedMessage);
    // The second connection has no Connected test: it refuses instead of crashing.
    EXPECT_EQ(ErrorOf([&] { dm.ExecSql2("select 1"); }), zel::kNotConnectedMessage);
    // The second connection's calls, NextId and OpenRowSet all refuse with the same
    // kNotConnectedMessage text.
    EXPECT_EQ(ErrorOf([&] { dm.OpenSql2("select 1"); }), zel::kNotConnectedMessage);
    EXPECT_EQ(ErrorOf([&] { zel::NextId(dm, "select max(m_id) from mail"); }),
              zel::kNotConnectedMessage);
    zel::RowSet rows;
    EXPECT_EQ(ErrorOf([&] { dm.OpenRowSet("select 1", rows); }), zel::kNotConnectedMessage);
}

TEST_F(Connection, FailureCarriesTheClientTextAndLeavesBothClosed) {
    TestDatabase db;
    zel::TDM1 dm;
    dm.ConnectDatabase(db.Params());
    ASSERT_TRUE(dm.Connected());
    EXPECT_EQ(dm.ExecSql2("select 1"), 1);

    // This connect fails after a good one. Afterwards both connections are closed: the main one
    // returns 0 quietly and the second refuses.
    zel::DbParams bad = db.Params();
    bad.host = "/nonexistent/zel.sock";
    const std::string msg = ErrorOf([&] { dm.ConnectDatabase(bad); });
    // The message carries the host that was given and the client library's own "Can't connect"
    // text.
    EXPECT_NE(msg.find("/nonexistent/zel.sock"), std::string::npos) << msg;
    EXPECT_NE(msg.find("Can't connect"), std::string::npos) << msg;
    EXPECT_FALSE(dm.Connected());
    EXPECT_EQ(dm.ExecSql("select 1"), 0);
    EXPECT_EQ(ErrorOf([&] { dm.ExecSql2("select 1"); }), zel::kNotConnectedMessage);

    bad = db.Params();
    bad.database = "zel_no_such_database";
    EXPECT_NE(
        ErrorOf([&] { dm.ConnectDatabase(bad); }).find("Unknown database 'zel_no_such_database'"),
        std::string::npos);
    EXPECT_FALSE(dm.Connected());

    bad = db.Params();
    // A port that is not a number still fails with a message that names the host text as given.
    bad.host = "localhost:notaport";
    EXPECT_NE(ErrorOf([&] { dm.ConnectDatabase(bad); }).find("localhost:notaport"),
              std::string::npos);
}

TEST_F(Connection, OpenListRunsBetweenTheConnectionsAndItsFailureFailsTheConnect) {
    TestDatabase db;
    zel::TDM1 dm;
    bool ran = false;
    // The callback runs after the main connection is open but before the second one is.
    dm.ConnectDatabase(db.Params(), [&] {
        ran = true;
        zel::RowSet rows;
        dm.OpenRowSet("select 1", rows);  // the main connection is open already...
        EXPECT_THROW(dm.ExecSql2("select 1"), zel::ZelError);  // ...the second one not yet
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dm.Connected());

    // A throw from the callback fails the whole connect, and the main connection that was already
    // open is closed again.
    EXPECT_THROW(dm.ConnectDatabase(db.Params(), [] { throw zel::ZelError("list failed"); }),
                 zel::ZelError);
    EXPECT_FALSE(dm.Connected());
    EXPECT_THROW(dm.ExecSql2("select 1"), zel::ZelError);
}

TEST_F(Connection, SessionsAreSjisAndNonStrict) {
    TestDatabase db;
    zel::TDM1 dm;
    dm.ConnectDatabase(db.Params());
    // Both sessions must use sjis for client, connection and results, and have an empty sql_mode.
    for (Conn c : {Conn::Main, Conn::Second}) {
        dm.Open(c,
                "select @@character_set_client,@@character_set_connection,"
                "@@character_set_results,@@sql_mode");
        const zel::SqlQuery& q = dm.Query(c);
        EXPECT_EQ(q.Field(0), "sjis");
        EXPECT_EQ(q.Field(1), "sjis");
        EXPECT_EQ(q.Field(2), "sjis");
        EXPECT_EQ(q.Field(3), "");
        dm.Release(c);
    }
}

// ---- statements and results

class Store : public StoreTest {};

TEST_F(Store, SqlErrorsCarryTheServerText) {
    // The exception carries the server's own text, and the connection stays usable afterwards.
    EXPECT_NE(ErrorOf([&] { dm.ExecSql("selec 1"); }).find("You have an error in your SQL syntax"),
              std::string::npos);
    const std::string msg = ErrorOf([&] { dm.OpenSql2("select * from nomail"); });
    EXPECT_NE(msg.find("nomail' doesn't exist"), std::string::npos) << msg;
    // The connection stays usable after an error.
    EXPECT_EQ(dm.ExecSql("select 1"), 1);
    zel::RowSet rows;
    rows.SetColumns({"kept"});
    rows.AppendRow({"x"});
    EXPECT_THROW(dm.OpenRowSet("select nosuchcolumn from mail", rows), zel::ZelError);
    // A failed OpenRowSet leaves the row set as it was, so the row set is only changed once the
    // query has succeeded.
    ASSERT_EQ(rows.RowCount(), 1u);  // a failed query leaves the row set as it was
    EXPECT_EQ(rows.Value(0, 0), "x");
}

TEST_F(Store, RowsAffectedCountsMatchedRows) {
    EXPECT_EQ(dm.ExecSql("insert into state (s_id,name) values (10,'a'),(11,'b'),(12,'b')"), 3);
    // 11 and 12 match; 12 already has the value. Both count, so "at least one row" means
    // "the condition matched".
    EXPECT_EQ(dm.ExecSql("update state set name='b' where s_id in (11,12)"), 2);
    // The second connection counts the same way: s_id 12 already has 'b' and is still counted.
    EXPECT_EQ(dm.ExecSql2("update state set name='b' where s_id=12"), 1);
    EXPECT_EQ(dm.ExecSql("delete from state where s_id>=10"), 3);
    // No row matches, so the count is 0 even though the statement ran.
    EXPECT_EQ(dm.ExecSql("update state set name='c' where s_id=99"), 0);
}

TEST_F(Store, ScratchQueryReading) {
    dm.ExecSql("insert into dir (d_id,p_id,name,filter,allfilter) values (7,1,'x',NULL,1)");
    dm.OpenSql("select d_id,name,filter,allfilter from dir where d_id in (1,7) order by d_id");
    zel::SqlQuery& q = dm.SQLQuery2();
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldCount(), 4);
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0), "1");
    // FieldByName ignores case, since "FILTER" finds the filter column.
    EXPECT_EQ(q.FieldByName("FILTER"), "d_id=1");
    EXPECT_FALSE(q.IsNullByName("filter"));
    q.Next();
    EXPECT_EQ(q.FieldAsInt(0), 7);
    EXPECT_TRUE(q.IsNull(2));
    // A NULL reads as "", and only IsNull tells it apart from an empty text.
    EXPECT_EQ(q.FieldByName("filter"), "");
    EXPECT_EQ(q.FieldAsIntByName("allfilter"), 1);
    EXPECT_NE(ErrorOf([&] { q.FieldByName("nosuch"); }).find("nosuch"), std::string::npos);
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.Field(1), "");  // past the end every field reads empty
    EXPECT_TRUE(q.IsNull(1));
    // First moves back to the first row after Eof.
    q.First();
    EXPECT_EQ(q.Field(0), "1");

    // A new OpenSql replaces the result; ReleaseSql closes it. The second connection's
    // scratch query is separate.
    dm.OpenSql2("select name from state where s_id=1");
    // The same SqlQuery object now shows the new result, so the reference q taken earlier stays
    // valid.
    dm.OpenSql("select count(*) from mail");
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Field(0), "0");
    dm.ReleaseSql();
    EXPECT_FALSE(q.Active());
    // The second scratch query keeps its result after the main one is released.
    EXPECT_EQ(dm.SQLQuery3().Field(0), "\x96\xA2\x93\xC7");  // 未読
    dm.ReleaseSql2();
    EXPECT_FALSE(dm.SQLQuery3().Active());
}

TEST_F(Store, IdsComeFromTheMaximum) {
    // NextId returns the maximum plus one, and 1 when the table is empty.
    EXPECT_EQ(zel::NextId(dm, "select max(m_id) from mail"), 1);
    EXPECT_EQ(zel::NextId(dm, "select max(m_id) from mail", Conn::Second), 1);
    InsertMail(dm, 41, 1, 1, "a");
    // After m_id 41 exists, it gives 42; it reads through the second connection and leaves that
    // scratch query closed.
    EXPECT_EQ(zel::NextId(dm, "select max(m_id) from mail", Conn::Second), 42);
    EXPECT_FALSE(dm.SQLQuery3().Active());
    // The four fixed folders of the init script make the maximum d_id 4, so the next id is 5.
    EXPECT_EQ(zel::NextId(dm, "select max(d_id) from dir"), 5);
    EXPECT_EQ(zel::NextId(dm, "select max(d_id) from ad_dir"), 1);
    EXPECT_EQ(zel::NextId(dm, "select max(rowfile) from attachment"), 1);

    // a_id and u_id come from the server.
    dm.ExecSql2(
        "insert into attachment (m_id,filename,encode,rowfile) values (41,CHAR(97),CHAR(98),1)");
    const auto first = dm.LastInsertId(Conn::Second);
    dm.ExecSql2(
        "insert into attachment (m_id,filename,encode,rowfile) values (41,CHAR(97),CHAR(98),2)");
    // The server numbers a_id, and two inserts in a row on the same connection get consecutive
    // ids.
    EXPECT_EQ(dm.LastInsertId(Conn::Second), first + 1);
    dm.ExecSql("insert into address (d_id,name) values (1,CHAR(97))");
    // LastInsertId with no connection given reads the main connection.
    EXPECT_GT(dm.LastInsertId(), 0);
}

// Every byte that can be a text value, with the ones that break naive quoting.
TEST_F(Store, CharLiteralsRoundTripByteExact) {
    // The final NUL is appended with an explicit length because a string literal would end at it.
    const std::string tricky =
        "'\"\\%_;--/*\r\n\t"            // quotes, backslash, LIKE and comment characters
        "\x95\x5C\x83\x5C\x83\x5C\x5C"  // 表ソソ\ : trail bytes 0x5C
        "\x87\x40\xFA\x40\x81\x60"      // ① and code page 932 extras, ～
        "\xB1\xB2\xDF"                  // half-width kana
        + std::string("\0x", 2);
    InsertMail(dm, 1, 1, 1, tricky, tricky);
    // The row is also found through a SqlChar literal, so the literal matches the stored bytes,
    // not only what is read back.
    dm.OpenSql("select subject,body from mail where m_id=1 and subject=" + SqlChar(tricky));
    ASSERT_EQ(dm.SQLQuery2().RecordCount(), 1);
    EXPECT_EQ(dm.SQLQuery2().Field(0), tricky);
    EXPECT_EQ(dm.SQLQuery2().Field(1), tricky);
    dm.ReleaseSql();
}

// "" when equal, else where and how two long byte strings first differ (in hex).
std::string FirstDifference(const std::string& got, const std::string& want) {
    // Equal strings give "". Otherwise i stops at the first differing byte, or at the end of the
    // shorter string when one is a prefix of the other.
    if (got == want) return "";
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    auto hex = [](const std::string& s, std::size_t from) {
        std::string out;
        // Each byte takes three characters ("%02X ") plus the terminating NUL.
        char buf[4];
        for (std::size_t k = from; k < s.size() && k < from + 8; ++k) {
            std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(s[k]));
            out += buf;
        }
        return out;
    };
    // The dump starts up to four bytes before the difference. Example: at i = 10 it shows bytes 6
    // to 13 of each string, and at i = 2 it shows bytes 0 to 7.
    const std::size_t from = i < 4 ? 0 : i - 4;
    return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) + ", at " +
           std::to_string(i) + ": got " + hex(got, from) + "want " + hex(want, from);
}

// Random valid Shift_JIS of n bytes: ASCII (with 0x5C, quotes and NUL), half-width kana and
// double-byte characters of every lead (81-9F, E0-FC) and trail (40-7E, 80-FC), often with
// the trail byte 0x5C. The server keeps all of these unchanged.
std::string RandomSjis(std::size_t n, unsigned seed) {
    // The fixed seed makes the same text on each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(n + 1);
    while (s.size() < n) {
        // r 0-2 gives ASCII (30%), r 3 gives half-width kana (10%), and r 4-9 gives a pair (60%).
        // r 9 forces the trail byte 0x5C, so one draw in ten.
        const unsigned r = rng() % 10;
        if (r < 3) {
            s += static_cast<char>(rng() % 0x80);
        } else if (r < 4) {
            s += static_cast<char>(0xA1 + rng() % (0xDF - 0xA1 + 1));
        } else {
            const unsigned lead =
                rng() % 2 ? 0x81 + rng() % (0x9F - 0x81 + 1) : 0xE0 + rng() % (0xFC - 0xE0 + 1);
            unsigned trail = r == 9 ? 0x5C : 0x40 + rng() % (0xFC - 0x40 + 1);
            // 0x7F is not a trail byte, so it becomes 0x80.
            if (trail == 0x7F) trail = 0x80;
            s += static_cast<char>(lead);
            s += static_cast<char>(trail);
        }
    }
    // Each step adds one or two bytes, so the loop overshoots by at most one, and only when a pair
    // starts at n-1. Example: n = 5 with 6 bytes makes the lead at index 4 'z' and cuts the trail,
    // so no lone lead is left at the end.
    if (s.size() > n) s[n - 1] = 'z';  // the last character did not fit
    s.resize(n);
    return s;
}

TEST_F(Store, LongBodyStoredInChunksReadsBackExact) {
    const std::string body = RandomSjis(5 * 1024 * 1024, 7);
    // More than ten chunks means the append path really runs many times. The first chunk goes into
    // the insert and AppendBodyChunks adds the rest.
    const auto entries = zel::SqlCharChunks(body);
    ASSERT_GT(entries.size(), 10u);
    const auto id = zel::NextId(dm, "select max(m_id) from mail", Conn::Second);
    dm.ExecSql2("insert into mail (m_id,d_id,flag,s_id,body,size) values (" + std::to_string(id) +
                ",1,0,1," + entries[0] + "," + std::to_string(body.size()) + ")");
    zel::AppendBodyChunks(dm, Conn::Second, id, entries);
    dm.ReleaseSql2();
    const std::string back = BodyOf(dm, static_cast<int>(id));
    // The sizes are compared first, so a shortened body fails with a plain count before the
    // byte-by-byte dump.
    ASSERT_EQ(back.size(), body.size());
    EXPECT_EQ(FirstDifference(back, body), "");
}

TEST_F(Store, InvalidShiftJisIsStoredWithEveryValidByteKept) {
    // The server keeps a valid single byte (00-7F, A1-DF) or a valid pair (lead 81-9F/E0-FC,
    // trail 40-7E/80-FC) and writes "?" for each other byte, then goes on at the next byte.
    struct Case {
        std::string in, stored;
    };
    // Example for the first case: 0x81 is a lead, but the space after it is not a trail, so the
    // 0x81 becomes "?" and the space is kept.
    const std::vector<Case> cases = {
        {"a\x81 b", "a? b"},                         // lead without a trail
        {"\xFD\xA0\xFE\xFF|", "????|"},              // never valid
        {"\x82\xA0\x80\x81\x7F", "\x82\xA0??\x7F"},  // あ, lone 80, lead before 7F
        {"\x95\x5C\x81", "\x95\x5C?"},               // 表 then a lead at the very end
    };
    int id = 1;
    for (const Case& c : cases) {
        // Each case is stored twice: as a literal through the main connection under id, and as
        // parameters through the second under id + 50. Both rows must read back the same.
        InsertMail(dm, id, 1, 1, c.in, c.in);
        // The same bytes as statement parameters.
        dm.ExecParams(Conn::Second,
                      "insert into mail (m_id,d_id,flag,s_id,subject,body) values (" +
                          std::to_string(id + 50) + ",1,0,1," + std::string(zel::kTextParam) + "," +
                          std::string(zel::kTextParam) + ")",
                      {c.in, c.in});
        for (int m : {id, id + 50}) {
            dm.OpenSql("select subject,body from mail where m_id=" + std::to_string(m));
            EXPECT_EQ(dm.SQLQuery2().Field(0), c.stored) << m;
            EXPECT_EQ(dm.SQLQuery2().Field(1), c.stored) << m;
            dm.ReleaseSql();
        }
        ++id;
    }
    // A chunked body with invalid bytes in several chunks.
    std::string body, expected;
    // A byte 0xFD follows each of three random parts of 333,333 bytes, giving about one megabyte.
    // The expected body has "?" in each of those places.
    for (unsigned part = 0; part < 3; ++part) {
        const std::string valid = RandomSjis(333'333, part);
        body += valid + "\xFD";
        expected += valid + "?";
    }
    const auto entries = zel::SqlCharChunks(body);
    dm.ExecSql2("insert into mail (m_id,d_id,flag,s_id,body) values (100,1,0,1," + entries[0] +
                ")");
    zel::AppendBodyChunks(dm, Conn::Second, 100, entries);
    EXPECT_EQ(FirstDifference(BodyOf(dm, 100), expected), "");
    const auto parts = zel::SqlChunkBytes(body);
    // Both ways of splitting must give the same number of pieces, so the parameter path below
    // appends the same parts as the literal path.
    ASSERT_EQ(parts.size(), entries.size());
    dm.ExecParams(Conn::Second,
                  "insert into mail (m_id,d_id,flag,s_id,body) values (101,1,0,1," +
                      std::string(zel::kTextParam) + ")",
                  {parts[0]});
    for (std::size_t i = 1; i < parts.size(); ++i)
        dm.ExecParams(Conn::Second, zel::BodyAppendParamSql(101), {parts[i]});
    EXPECT_EQ(FirstDifference(BodyOf(dm, 101), expected), "");
    // A statement whose placeholders do not match the parameters is refused unsent.
    EXPECT_THROW(dm.ExecParams(Conn::Second, "update mail set body=? where m_id=?", {"x"}),
                 zel::ZelError);
}

TEST_F(Store, MailWithoutStateRowIsNotListed) {
    InsertMail(dm, 1, 1, 1, "unread");
    // s_id 9 has no state row, so the join drops this mail.
    InsertMail(dm, 2, 1, 9, "state 9 has no row");
    // d_id 0 does not match the folder condition (d_id=1), so this row shows only in the folder-0
    // listing below.
    InsertMail(dm, 3, 0, 3, "editor row");
    zel::RowSet rows;
    dm.OpenRowSet(
        "select m_id,flag,state.name,mailfrom,date,subject,body,size,state.s_id "
        "from mail,state where mail.s_id=state.s_id and (d_id=1) order by date desc",
        rows);
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Value(0, rows.ColumnIndex("m_id")), "1");
    EXPECT_EQ(rows.Value(0, rows.ColumnIndex("name")), "\x96\xA2\x93\xC7");  // 未読
    EXPECT_EQ(rows.Value(0, rows.ColumnIndex("date")), "2024-05-06 07:08:09");

    dm.OpenRowSet(dm.SQLQuery1, rows);  // folder 0
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Value(0, 0), "3");
    // The column names come back unqualified, so state.name is "name" and state.s_id is "s_id".
    EXPECT_EQ(rows.ColumnNames(),
              (std::vector<std::string>{"m_id", "flag", "name", "mailfrom", "date", "subject",
                                        "body", "size", "s_id"}));
    dm.ExecSql("insert into address (d_id,name,kana) values (0,CHAR(97),CHAR(98))");
    dm.OpenRowSet(dm.SQLQuery4, rows);
    EXPECT_EQ(rows.RowCount(), 1u);
    // 13 columns is the full column count of the address table in the list checked by the
    // init-script test.
    EXPECT_EQ(rows.ColumnCount(), 13);
}

// ---- inittbl.sql

TEST_F(Store, InitScriptMakesTheFixedRows) {
    // 0 既読, 1 未読, 3 下書き, 4 送信済, 5 テンプレート
    dm.OpenSql("select s_id,name from state order by s_id");
    std::vector<std::pair<std::string, std::string>> states;
    // The state table holds exactly five fixed rows in s_id order, and their names are compared as
    // raw bytes.
    for (zel::SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
        states.emplace_back(q.Field(0), q.Field(1));
    EXPECT_EQ(states, (std::vector<std::pair<std::string, std::string>>{
                          {"0", "\x8A\xF9\x93\xC7"},
                          {"1", "\x96\xA2\x93\xC7"},
                          {"3", "\x89\xBA\x8F\x91\x82\xAB"},
                          {"4", "\x91\x97\x90\x4D\x8D\xCF"},
                          {"5", "\x83\x65\x83\x93\x83\x76\x83\x8C\x81\x5B\x83\x67"}}));
    dm.ReleaseSql();

    // 1 受信箱, 2 送信済み, 3 下書き, 4 ごみ箱; each selects its own messages.
    dm.OpenSql("select d_id,p_id,name,filter,allfilter from dir order by d_id");
    std::vector<std::string> dirs;
    for (zel::SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
        dirs.push_back(q.Field(0) + "|" + q.Field(1) + "|" + q.Field(2) + "|" + q.Field(3) + "|" +
                       q.Field(4));
    // Each folder has p_id 0, allfilter 0 and the filter d_id= with its own id.
    EXPECT_EQ(dirs, (std::vector<std::string>{"1|0|\x8E\xF3\x90\x4D\x94\xA0|d_id=1|0",
                                              "2|0|\x91\x97\x90\x4D\x8D\xCF\x82\xDD|d_id=2|0",
                                              "3|0|\x89\xBA\x8F\x91\x82\xAB|d_id=3|0",
                                              "4|0|\x82\xB2\x82\xDD\x94\xA0|d_id=4|0"}));
    dm.ReleaseSql();

    // Every column the statements of the program name, in sjis tables.
    dm.OpenSql(
        "select table_name,group_concat(column_name order by ordinal_position),"
        "max(table_collation) from information_schema.columns join information_schema.tables "
        "using (table_schema,table_name) where table_schema=database() group by table_name "
        "order by table_name");
    std::vector<std::string> tables;
    for (zel::SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next()) {
        tables.push_back(q.Field(0) + ":" + q.Field(1));
        // rfind with position 0 is a prefix test: every table's collation must begin with "sjis_".
        EXPECT_EQ(q.Field(2).rfind("sjis_", 0), 0u) << q.Field(0);
    }
    // Sorting again makes the comparison use byte order, whatever order the server puts the names
    // in.
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(
        tables,
        (std::vector<std::string>{
            "ad_dir:d_id,p_id,name",
            "address:u_id,d_id,name,kana,company,belong,zip,address,tel,fax,email,homepage,memo",
            "attachment:a_id,m_id,filename,encode,rowfile", "counter:name,next_id",
            "dir:d_id,p_id,name,filter,allfilter",
            "mail:m_id,d_id,flag,s_id,mailfrom,recipients,cc,bcc,replyto,date,subject,"
            "priority,body,size,regdate,header",
            "mail_list:m_id,d_id,flag,s_id,mailfrom,recipients,cc,bcc,replyto,date,subject,"
            "priority,size,regdate",
            "source:m_id,raw", "state:s_id,name", "uidl:account,uid,m_id,firstseen",
            "unsaved:m_id,owner,made"}));
    dm.ReleaseSql();
    dm.OpenSql(
        "select data_type from information_schema.columns where table_schema=database() "
        "and table_name='mail' and column_name='body'");
    EXPECT_EQ(dm.SQLQuery2().Field(0), "longtext");
    dm.ReleaseSql();

    // Ids are unique.
    InsertMail(dm, 1, 1, 1, "a");
    // A second row with m_id 1 is refused, which shows m_id is a unique key.
    EXPECT_NE(ErrorOf([&] { InsertMail(dm, 1, 1, 1, "b"); }).find("Duplicate entry"),
              std::string::npos);
}

TEST_F(Store, InitScriptRunsAgainHarmlessly) {
    // The script runs again over this row and must not overwrite it, so the count stays at five
    // and the changed name is still there.
    dm.ExecSql("update state set name=CHAR(120) where s_id=0");  // the user's own change stays
    const auto errors = zel::RunInitScript(
        dm, zel::SplitInitScript(zel::ReadScriptLines(zeltest::InitScriptPath())));
    // Google Test builds the streamed message only when the check fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    dm.OpenSql("select count(*),min(name) from state");
    EXPECT_EQ(dm.SQLQuery2().Field(0), "5");
    EXPECT_EQ(dm.SQLQuery2().Field(1), "x");
    dm.ReleaseSql();
}

TEST_F(Store, FailingScriptStatementsAreCollectedAndTheRestRuns) {
    // The first line stays one statement despite its inner ";", and the server rejects it as a
    // syntax error, so neither 20 nor 21 is stored. The second and third lines join into the
    // statement for 22. The last line has no ";" and is never run.
    const auto statements =
        zel::SplitInitScript({"insert into state (s_id,name) values (20,'a');insert into state "
                              "(s_id,name) values (21,'b');",
                              "insert into state (s_id,name)", " values (22,'c');",
                              "insert into state (s_id,name) values (23,'d')"});
    const auto errors = zel::RunInitScript(dm, statements);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("You have an error in your SQL syntax"), std::string::npos);
    // The collected error ends with a blank line and then the statement that failed.
    EXPECT_TRUE(errors[0].ends_with("\n\n" + statements[0]));
    dm.OpenSql("select group_concat(s_id) from state where s_id>=20");
    EXPECT_EQ(dm.SQLQuery2().Field(0), "22");  // 23 lacked its ";"
    dm.ReleaseSql();

    // A missing script file throws an error that names the path.
    EXPECT_NE(ErrorOf([] {
                  zel::ReadScriptLines("/nonexistent/inittbl.sql");
              }).find("/nonexistent/inittbl.sql"),
              std::string::npos);
}

}  // namespace

namespace {

// The originals: kept compressed in the server's own form, read back byte for byte, replaced
// under a used-again id, gone with their mail rows; a store made before the table has none.
TEST_F(Store, OriginalsRoundTripAndTheServerUncompressesThem) {
    std::string source = "Subject: \x1B$B$\"\x1B(B\r\n\r\n";
    // 3000 nearly equal lines make the text compressible. NULs and 0xFF show that binary bytes
    // survive.
    for (int i = 0; i < 3000; ++i) {
        source += "line " + std::to_string(i);
        // The length is given explicitly because the bytes include a NUL.
        source += std::string_view(" \x82\xA0\0\xFF\r\n", 7);
    }
    source.push_back('\0');
    zel::StoreSource(dm, Conn::Main, 5, source);
    EXPECT_EQ(zel::ReadSource(dm, Conn::Main, 5), source);
    // uncompress() on the server gives back the original bytes, and the stored value is shorter
    // than what it expands to. So the original is kept in the server's compressed form.
    dm.OpenSql("select uncompress(raw)=convert(" + zel::SqlHex(source) +
               " using binary),length(raw)<length(uncompress(raw)) from source where m_id=5");
    EXPECT_EQ(dm.SQLQuery2().Field(0), "1");
    EXPECT_EQ(dm.SQLQuery2().Field(1), "1");
    dm.ReleaseSql();

    zel::StoreSource(dm, Conn::Main, 5, "again");
    EXPECT_EQ(zel::ReadSource(dm, Conn::Main, 5), std::string("again"));
    // An empty original reads back as an empty string, which is different from nullopt for an id
    // with no row, such as 7.
    zel::StoreSource(dm, Conn::Main, 6, "");
    EXPECT_EQ(zel::ReadSource(dm, Conn::Main, 6), std::string());
    EXPECT_EQ(zel::ReadSource(dm, Conn::Main, 7), std::nullopt);

    InsertMail(dm, 5, 4, 0, "a");
    InsertMail(dm, 6, 1, 0, "b");
    // The condition picks mail in folder 4, so only the original of mail 5 is deleted; the
    // original of mail 6 stays.
    dm.ExecSql(zel::DeleteSourcesSql("mail.d_id=4"));
    EXPECT_EQ(zel::ReadSource(dm, Conn::Main, 5), std::nullopt);
    EXPECT_EQ(zel::ReadSource(dm, Conn::Main, 6), std::string());

    dm.ExecSql("drop table source");
    // With the table gone, ReadSource gives nullopt instead of throwing, and EnsureSourceTable
    // creates the table again before the next store.
    EXPECT_EQ(zel::ReadSource(dm, Conn::Main, 6), std::nullopt);
    zel::EnsureSourceTable(dm, Conn::Main);
    zel::StoreSource(dm, Conn::Main, 6, "x");
    EXPECT_EQ(zel::ReadSource(dm, Conn::Main, 6), std::string("x"));
}

TEST(Originals, DamagedValuesReadAsNone) {
    const std::string packed = zel::CompressSource("hello hello hello");
    EXPECT_EQ(zel::UncompressSource(packed), std::string("hello hello hello"));
    // Losing the last three bytes, changing the first byte, or a short made-up value all read as
    // nullopt rather than throwing.
    EXPECT_EQ(zel::UncompressSource(packed.substr(0, packed.size() - 3)), std::nullopt);
    std::string wrongLength = packed;
    wrongLength[0] = 1;
    EXPECT_EQ(zel::UncompressSource(wrongLength), std::nullopt);
    EXPECT_EQ(zel::UncompressSource(std::string("\xFF\xFF\xFF\x7Fxx", 6)), std::nullopt);
}

// The store server's errors are shown in Japanese with the server's own text below: errors
// made for real against the test server, each with the line it must get.
class StoreErrorText : public StoreTest {};

TEST_F(StoreErrorText, JapaneseLineOverTheServersText) {
    namespace text = zel::text;
    const zel::DbParams params = Db().Params();
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string line;
    };
    // Each case causes a real server error; the shown text must start with its own line plus a
    // line break and end with the server's text.
    const std::vector<Case> cases = {
        {"syntax of a condition", [&] { dm.OpenSql("select * from mail where subject = = 1"); },
         text::kStoreBadCondition},
        {"unknown column in a condition", [&] { dm.OpenSql("select * from mail where nosuch=1"); },
         text::kStoreBadCondition},
        {"missing table", [&] { dm.OpenSql("select * from nosuch_table"); }, text::kStoreNoTable},
        {"duplicate key",
         [&] {
             dm.ExecSql("create temporary table dup (k int primary key)");
             dm.ExecSql("insert into dup values (1), (1)");
         },
         text::kStoreDuplicate},
        {"unknown database",
         [&] {
             zel::TDM1 other;
             other.ConnectDatabase({params.host, "no_such_db_zel", params.user, ""});
         },
         text::kStoreUnknownDatabase},
        {"access denied",
         [&] {
             zel::TDM1 other;
             other.ConnectDatabase({params.host, params.database, "no_such_user_zel", "x"});
         },
         text::kStoreLoginRefused},
        {"no server",
         [&] {
             zel::TDM1 other;
             other.ConnectDatabase({"/nonexistent/mysqld.sock", params.database, params.user, ""});
         },
         text::kConnectionError},
        {"lock wait timeout",
         [&] {
             dm.ExecSql("create table lockme (k int primary key)");
             dm.ExecSql("insert into lockme values (1)");
             // holder pins its main connection and keeps a transaction open on the updated row.
             // With a one-second lock wait, dm's update on the same row fails.
             zel::TDM1 holder;
             holder.ConnectDatabase(params);
             holder.Pin(Conn::Main, true);
             holder.Exec(Conn::Main, "start transaction");
             holder.Exec(Conn::Main, "update lockme set k=2 where k=1");
             dm.ExecSql("set innodb_lock_wait_timeout=1");
             dm.ExecSql("update lockme set k=3 where k=1");
         },
         text::kStoreConflict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.fail();
            ADD_FAILURE() << "no error";
        } catch (const zel::DbError& e) {
            const std::string shown = text::StoreErrorMessage(e.Code(), e.what());
            std::string line = c.line;
            // A line that already ends in a line break does not get a second one.
            if (!line.ends_with('\n')) line += '\n';
            EXPECT_TRUE(shown.starts_with(line)) << e.Code() << " " << shown;
            EXPECT_TRUE(shown.ends_with(e.what())) << shown;
            EXPECT_FALSE(std::string_view(e.what()).empty());
        }
    }
}

// Errors of the connection itself and the rest, by number.
TEST(StoreErrorTextByCode, LostConnectionConflictAndTheRest) {
    namespace text = zel::text;
    // Each code maps to the line given in the table; 9999 is not in the table and, like 1366,
    // falls back to kStoreError.
    const std::vector<std::pair<unsigned, std::string>> cases = {
        {2006, text::kStoreConnectionLost}, {2013, text::kStoreConnectionLost},
        {1927, text::kStoreConnectionLost}, {1213, text::kStoreConflict},
        {1698, text::kStoreLoginRefused},   {1142, text::kStoreNoRight},
        {1366, text::kStoreError},          {9999, text::kStoreError},
    };
    // The shown text is always the line, a line break, and then the server text unchanged.
    for (const auto& [code, line] : cases)
        EXPECT_EQ(text::StoreErrorMessage(code, "server text"), line + "\nserver text") << code;
}

}  // namespace
