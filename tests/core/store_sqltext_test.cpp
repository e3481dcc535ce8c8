// SQL text of the mail store: literals, body chunks, dates, the script reading rule and the
// in-memory row set. No server needed.

#include <gtest/gtest.h>

#include <QDateTime>
#include <random>
#include <string>
#include <vector>

#include "core/store/rowset.h"
#include "core/store/sqltext.h"

namespace {

using zel::SqlChar;
using zel::SqlCharChunks;

// Reads the bytes back out of a list of UNHEX('...') / '' expressions.
std::string Decode(const std::vector<std::string>& entries) {
    std::string out;
    for (const std::string& e : entries) {
        if (e == "''") continue;
        EXPECT_EQ(e.rfind("UNHEX('", 0), 0u) << e.substr(0, 20);
        EXPECT_TRUE(e.ends_with("')"));
        const std::string digits = e.substr(7, e.size() - 9);
        EXPECT_EQ(digits.size() % 2, 0u);
        EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            out += static_cast<char>(value(digits[i]) * 16 + value(digits[i + 1]));
    }
    return out;
}

struct SqlCharCase {
    const char* name;
    std::string bytes;
    std::string expected;
    std::string hex;  // SqlHex, and the one chunk of a short text
};

class SqlCharTest : public ::testing::TestWithParam<SqlCharCase> {};

TEST_P(SqlCharTest, Literal) {
    EXPECT_EQ(SqlChar(GetParam().bytes), GetParam().expected);
    EXPECT_EQ(zel::SqlHex(GetParam().bytes), GetParam().hex);
    // A short text is one chunk, written exactly as SqlHex writes it.
    EXPECT_EQ(SqlCharChunks(GetParam().bytes), std::vector<std::string>{GetParam().hex});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlCharTest,
    ::testing::Values(
        SqlCharCase{"Empty", "", "''", "''"},
        SqlCharCase{"Ascii", "abc", "CHAR(97,98,99)", "UNHEX('616263')"},
        SqlCharCase{"SingleQuote", "'", "CHAR(39)", "UNHEX('27')"},
        SqlCharCase{"BackslashAndDoubleQuote", "\\\"", "CHAR(92,34)", "UNHEX('5C22')"},
        // 表ソ: both trail bytes are 0x5C
        SqlCharCase{"TrailBackslash", "\x95\x5C\x83\x5C", "CHAR(149,92,131,92)",
                    "UNHEX('955C835C')"},
        // あ
        SqlCharCase{"ShiftJisOver127", "\x82\xA0", "CHAR(130,160)", "UNHEX('82A0')"},
        SqlCharCase{"NulAndFF", std::string("\0\xFF", 2), "CHAR(0,255)", "UNHEX('00FF')"},
        SqlCharCase{"CrLf", "a\r\nb", "CHAR(97,13,10,98)", "UNHEX('610D0A62')"}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte is written as two hexadecimal digits, so n bytes make 2n digits and the limit is
// passed by the byte after the 400000th. Each case is a run of 01 bytes followed by a tail,
// and what the entries end and start with.
struct ChunkCase {
    const char* name;
    std::size_t ones;
    std::string tail;
    std::size_t entries;
    std::string firstEndsWith;
    std::string second;  // the whole second entry, when there is one
};

class ChunkBoundary : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkBoundary, Entries) {
    const ChunkCase& c = GetParam();
    const std::string text = std::string(c.ones, '\x01') + c.tail;
    const auto list = SqlCharChunks(text);
    ASSERT_EQ(list.size(), c.entries);
    EXPECT_TRUE(list[0].ends_with(c.firstEndsWith)) << list[0].substr(list[0].size() - 20);
    if (c.entries > 1) {
        EXPECT_EQ(list[1], c.second);
    }
    EXPECT_EQ(Decode(list), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkBoundary,
    ::testing::Values(
        // 800000 digits exactly: not more than the limit, one entry.
        ChunkCase{"LimitExactlyIsOneEntry", 400000, "", 1, "0101')", ""},
        // Reaching the limit exactly does not close the chunk; passing it does.
        ChunkCase{"PassingTheLimitCloses", 400000, "\x07\x08", 2, "0107')", "UNHEX('08')"},
        // The last byte takes the count past the limit: the entry closes and no empty entry
        // follows.
        ChunkCase{"NoEmptyLastEntry", 400001, "", 1, "0101')", ""},
        // The byte that passes the limit ends the first entry; the next byte starts the second.
        ChunkCase{"ByteThatPassesEndsTheEntry", 399999, "\xC8\x07\x08", 2, "01C807')",
                  "UNHEX('08')"},
        // The limit is passed by the lead byte of a double-byte character (あ 82 A0): the
        // entry ends after its trail, so the server never sees the lead alone.
        ChunkCase{"PairIsNotSplit", 400000, "\x82\xA0\x07", 2, "0182A0')", "UNHEX('07')"},
        // A lead byte followed by a byte that cannot be a trail is a character of its own.
        ChunkCase{"LeadWithoutTrailStandsAlone", 400000, "\x82\x20\x07", 2, "0182')",
                  "UNHEX('2007')"},
        // A trail byte after its lead is taken with the pair, also when it is a lead-range
        // byte itself (81 81 ＝), so the scan stays in step with the characters.
        ChunkCase{"TrailInLeadRangeStaysInStep", 399999, "\x81\x81\x82\xA0\x07", 2, "018181')",
                  "UNHEX('82A007')"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqlCharChunks, LongTextRoundTripsAndEntriesStaySmall) {
    std::mt19937 rng(42);
    std::string text(2'000'000, '\0');
    for (char& c : text) c = static_cast<char>(rng());
    const auto list = SqlCharChunks(text);
    ASSERT_GT(list.size(), 4u);
    for (const std::string& e : list) {
        EXPECT_LE(e.size(), 9 + zel::kSqlChunkLimit + 4);  // at most one more character pair
        EXPECT_GT(e.size(), 9u);
    }
    EXPECT_EQ(Decode(list), text);
}

TEST(SqlText, BodyAppendStatement) {
    EXPECT_EQ(zel::BodyAppendSql(42, "CHAR(97)"),
              "update mail set body=concat(body,CHAR(97)) where m_id=42");
}

TEST(SqlText, DateTimes) {
    EXPECT_EQ(zel::SqlDateText(2024, 1, 2, 3, 4, 5), "2024-01-02 03:04:05");
    const QDateTime t(QDate(1999, 12, 31), QTime(23, 59, 58));
    EXPECT_EQ(zel::SqlDateText(t), "1999-12-31 23:59:58");
    EXPECT_EQ(zel::SqlDateTime(t), "'1999-12-31 23:59:58'");
}

struct ScriptCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> statements;
};

class InitScriptRule : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(InitScriptRule, Split) {
    EXPECT_EQ(zel::SplitInitScript(GetParam().lines), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitScriptRule,
    ::testing::Values(
        ScriptCase{"Empty", {}, {}},
        ScriptCase{"LinesJoinedWithoutSeparator",
                   {"create table t (", " a int", " );"},
                   {"create table t ( a int )"}},
        ScriptCase{"NoSpaceMeansNoSpace", {"select", "1;"}, {"select1"}},
        // Only the first ";" is removed: the second statement stays in the first.
        ScriptCase{"TwoStatementsOnOneLine",
                   {"insert into t values (1);insert into t values (2);"},
                   {"insert into t values (1)insert into t values (2);"}},
        ScriptCase{"TextAfterSemicolonStays", {"select 1; /* c */"}, {"select 1 /* c */"}},
        ScriptCase{
            "LastStatementWithoutSemicolonDropped", {"select 1;", "select", " 2"}, {"select 1"}},
        ScriptCase{"EmptyLinesAddNothing", {"", "select 1;", "", ";"}, {"select 1", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitLines, AllLineBreaks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(zel::SplitLines(""), V{});
    EXPECT_EQ(zel::SplitLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(zel::SplitLines("a\r\n"), V{"a"});
    EXPECT_EQ(zel::SplitLines("a\n\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(zel::SplitLines("\r\n\r\n"), (V{"", ""}));
}

TEST(RowSet, ValuesNullsAndNames) {
    zel::RowSet rs;
    rs.SetColumns({"m_id", "name", "body"});
    const char* r1[] = {"1", nullptr, ""};
    const unsigned long l1[] = {1, 0, 0};
    rs.AppendRow(r1, l1);
    const std::string body("x\0y", 3);
    rs.AppendRow({"2", "\x96\xA2\x93\xC7", body});

    ASSERT_EQ(rs.RowCount(), 2u);
    EXPECT_EQ(rs.ColumnIndex("NAME"), 1);
    EXPECT_EQ(rs.ColumnIndex("state"), -1);
    EXPECT_TRUE(rs.IsNull(0, 1));
    EXPECT_FALSE(rs.IsNull(0, 2));  // "" is not NULL
    EXPECT_EQ(rs.Value(0, 1), "");
    EXPECT_EQ(rs.Value(1, 2), body);

    rs.SetValue(1, 1, "");
    EXPECT_FALSE(rs.IsNull(1, 1));
    EXPECT_EQ(rs.Value(1, 1), "");
    rs.SetNull(1, 0);
    EXPECT_TRUE(rs.IsNull(1, 0));

    zel::RowSet moved = std::move(rs);
    EXPECT_EQ(moved.Value(1, 2), body);
}

TEST(RowSet, RemoveRowsKeepsOrderOfTheRest) {
    zel::RowSet rs;
    rs.SetColumns({"id", "text"});
    const std::string big(100000, 'b');  // a value stored in a block of its own
    for (int i = 0; i < 10; ++i)
        rs.AppendRow({std::to_string(i), i == 5 ? std::string_view(big) : "t"});
    rs.RemoveRows({7, 2, 2, 0, 99});
    ASSERT_EQ(rs.RowCount(), 7u);
    std::string ids;
    for (std::size_t r = 0; r < rs.RowCount(); ++r) ids += rs.Value(r, 0);
    EXPECT_EQ(ids, "1345689");
    EXPECT_EQ(rs.Value(3, 1), big);
    rs.RemoveRows({});
    EXPECT_EQ(rs.RowCount(), 7u);
}

}  // namespace
