// The condition editor's work on the settings and the SQL test: text lines, the Div and Sign
// families written on OK, and the SQL test against the private MariaDB.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/browse/memo.h"
#include "core/receive/sorting.h"
#include "core/settings/settings.h"
#include "core/store/sqltext.h"
#include "core/texts.h"
#include "store_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using zel::MemoMode;
using zeltest::Sjis;

// Returns settings whose raw lines are exactly the given list. Each test therefore starts from
// known "Name=value" lines. Lines() is assignable, so the same call is used both to seed and to
// read them back.
zel::Settings WithLines(const Lines& lines) {
    zel::Settings s;
    s.Lines() = lines;
    return s;
}

// --- text lines ---

TEST(MemoLines, EmptyLinesCountButABreakAtTheEndStartsNoLine) {
    // Each case pairs a memo text with its lines. CR LF, a lone CR and a lone LF all end a line.
    // "\n" alone still gives one empty line, and "a\n\n" gives "a" then "".
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"a\r\nb\rc\n", {"a", "b", "c"}},
    };
    // Streaming the text names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(zel::MemoLines(c.text), c.lines) << c.text;
}

// --- the Div and Sign families ---

TEST(MemoSettings, SortingRulesReplaceEveryDivLineAndLeaveSignaturesAlone) {
    // Sign1's value holds "Div" and div3 is lower case. Together they show that only the name
    // before "=" decides the family, without regard to case.
    zel::Settings s =
        WithLines({"Caption=zel", "Div0=subject like '%a%' >> 5", "Sign0=Division of mail",
                   "div3=x >> 6", "Sign1=Div here", "Interval=15"});
    // The rule editor shows the Div lines only, whatever the other values hold.
    EXPECT_EQ(zel::FamilyMemoText(s, "Div"), "subject like '%a%' >> 5\nx >> 6");

    // SortingRules mode returns true. The three memo lines become Div0 to Div2, the empty middle
    // line becomes "Div1=", and the final break adds no Div3.
    EXPECT_TRUE(zel::ApplyMemoToSettings(s, MemoMode::SortingRules, "m >> 6\n\nq >> pop\n"));
    // Kept lines stay in their order and the new family goes at the end. It is numbered from 0
    // again, so the old div3 leaves no trace.
    EXPECT_EQ(s.Lines(), (Lines{"Caption=zel", "Sign0=Division of mail", "Sign1=Div here",
                                "Interval=15", "Div0=m >> 6", "Div1=", "Div2=q >> pop"}));
}

TEST(MemoSettings, SignaturesKeepTheirEmptyLineAndARuleHoldingSign) {
    // Div0's value holds the word "Sign", but its name begins with Div, so the Signatures write
    // must keep it.
    zel::Settings s = WithLines({"Div0=subject like '%Sign%' >> 3", "Sign0=old", "Caption=zel"});
    // The trailing space of "-- " survives, and the empty line is written as "Sign1=".
    EXPECT_TRUE(zel::ApplyMemoToSettings(s, MemoMode::Signatures, "-- \n\nTaro"));
    EXPECT_EQ(s.Lines(), (Lines{"Div0=subject like '%Sign%' >> 3", "Caption=zel", "Sign0=-- ",
                                "Sign1=", "Sign2=Taro"}));
    // Shown again as the same three lines, the empty one included.
    EXPECT_EQ(zel::FamilyMemoText(s, "Sign"), "-- \n\nTaro");
}

// A mix of family lines, near misses and a line with no "=" at all.
TEST(MemoSettings, RemoveSettingLinesTakesEveryNameBeginningWithTheWord) {
    const Lines lines{"Sign0=a",   "sign3=b",  "Signature=c", "Div0=subject like '%Sign%'",
                      "no equals", "XSign0=d", "Sig=e",       "Div1=x >> 5"};
    // For "Sign": sign3 goes (case ignored) and Signature goes (a prefix, no digit needed).
    // XSign0, Sig and "no equals" stay. "Pop" matches nothing, so every line is kept.
    const struct {
        const char* word;
        Lines kept;
    } cases[] = {
        {"Sign", {"Div0=subject like '%Sign%'", "no equals", "XSign0=d", "Sig=e", "Div1=x >> 5"}},
        {"div", {"Sign0=a", "sign3=b", "Signature=c", "no equals", "XSign0=d", "Sig=e"}},
        {"Pop", lines},
    };
    for (const auto& c : cases) {
        // A fresh copy per case, so removals from one word do not carry into the next.
        zel::Settings s = WithLines(lines);
        zel::RemoveSettingLines(s, c.word);
        EXPECT_EQ(s.Lines(), c.kept) << c.word;
    }
}

TEST(MemoSettings, OtherModesLeaveTheSettingsAlone) {
    // Only SortingRules and Signatures write settings. Each of these modes returns false and
    // leaves both lines as they were.
    for (MemoMode mode : {MemoMode::None, MemoMode::DetailedSearch, MemoMode::HeaderView,
                          MemoMode::FolderFilter, MemoMode::SqlTest}) {
        zel::Settings s = WithLines({"Div0=a >> 5", "Sign0=b"});
        EXPECT_FALSE(zel::ApplyMemoToSettings(s, mode, "c >> 6"));
        EXPECT_EQ(s.Lines(), (Lines{"Div0=a >> 5", "Sign0=b"}));
    }
}

// --- the SQL test ---

TEST(SqlTest, FromStateIsAddedOnlyWhenTheTextHoldsNoFrom) {
    // The expected statements: "select " goes in front, and " from state" is added only when no
    // word "from" stands alone. "mailfrom" holds it inside a word, so it gets no from and stays
    // "select mailfrom".
    const struct {
        std::string expression, statement;
    } cases[] = {
        {"count(*) from mail", "select count(*) from mail"},
        {"name", "select name from state"},
        {"mailfrom", "select mailfrom"},
        {"COUNT(*) FROM mail", "select COUNT(*) FROM mail"},
        // "ェ" is 83 46: its trail byte is an "F", which must not be read as a letter.
        {Sjis(u"'ェrom'"), "select " + Sjis(u"'ェrom'") + " from state"},
    };
    for (const auto& c : cases) EXPECT_EQ(zel::SqlTestStatement(c.expression), c.statement);
}

// Seeds messages 1 to 3 in folder 1 with state 1. It returns before inserting when the base
// fixture skipped for want of a server.
class MemoDb : public zeltest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (IsSkipped()) return;
        for (int id = 1; id <= 3; ++id)
            dm.ExecSql("insert into mail (m_id,d_id,s_id,mailfrom,subject) values (" +
                       std::to_string(id) + ",1,1,'a@example.jp','subject " + std::to_string(id) +
                       "')");
    }
};

// "count(*)" gives 3 from the seeded rows, and "name" reads the first state row. "select mailfrom"
// has no table and is refused. m_id 9 does not exist, so nothing is selected. The message is
// either the value or a fixed text.
TEST_F(MemoDb, SqlTestGivesTheFirstFieldNothingOrASyntaxError) {
    const struct {
        std::string expression;
        zel::SqlTestOutcome::Kind kind;
        std::string message;
    } cases[] = {
        {"count(*) from mail", zel::SqlTestOutcome::Value, "3"},
        {"name", zel::SqlTestOutcome::Value, Sjis(u"既読")},  // the first state
        {"mailfrom", zel::SqlTestOutcome::SyntaxError, zel::text::kSqlTestSyntaxError},
        {"subject from mail where m_id=9", zel::SqlTestOutcome::NothingSelected,
         zel::text::kSqlTestNothingSelected},
    };
    for (const auto& c : cases) {
        const zel::SqlTestOutcome out = zel::RunSqlTest(dm, c.expression);
        EXPECT_EQ(out.kind, c.kind) << c.expression;
        EXPECT_EQ(zel::SqlTestMessage(out), c.message) << c.expression;
    }
    // The scratch query is free again after a refused statement.
    EXPECT_EQ(zeltest::Scalar(dm, "select count(*) from mail"), "3");
}

TEST_F(MemoDb, RulesWrittenByTheEditorAreTheRulesTheNextMessageMeets) {
    zel::Settings s = WithLines({"Div0=subject like '%1%' >> 6"});
    zel::ApplyMemoToSettings(s, MemoMode::SortingRules,
                             "subject like '%none%' >> 6\n\nsubject like '%2%' >> 7");
    // Message 2 ("subject 2") passes the unmatched first rule and the empty Div1 without any
    // failure, meets "%2%" and goes to folder 7. The move is also written to the database.
    const zel::SortingOutcome out = zel::ApplySortingRules(dm, s, 2);
    EXPECT_TRUE(out.failures.empty());
    EXPECT_EQ(out.folder, 7);
    EXPECT_EQ(zeltest::Scalar(dm, "select d_id from mail where m_id=2"), "7");
    // The old rule is gone: message 1 meets no rule.
    EXPECT_FALSE(zel::ApplySortingRules(dm, s, 1).folder.has_value());
}

}  // namespace
