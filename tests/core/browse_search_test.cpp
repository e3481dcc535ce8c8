// Mail search: the quick search's escaping and condition, and what its conditions, plain and
// qualified state ids and rejected conditions list against the private MariaDB.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/browse/mail_list.h"
#include "core/browse/mail_list_model.h"
#include "core/browse/search.h"
#include "core/store/sqltext.h"
#include "store_fixture.h"

namespace {

using Ids = std::vector<long long>;
using zeltest::Sjis;

// --- without a server ---

TEST(QuickSearchText, ColumnsByListPosition) {
    const std::vector<std::string_view> columns = {
        zel::QuickSearchColumn(-1), zel::QuickSearchColumn(0), zel::QuickSearchColumn(1),
        zel::QuickSearchColumn(2),  zel::QuickSearchColumn(3), zel::QuickSearchColumn(4),
        zel::QuickSearchColumn(5)};
    EXPECT_EQ(columns, (std::vector<std::string_view>{"", "mailfrom", "subject", "body",
                                                      "recipients", "header", ""}));
}

TEST(QuickSearchText, OnlyTheEscapeIsEscapedOutsideDoubleByteCharacters) {
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"100%", "100%"},  // "%" and "_" keep their pattern meaning
        {"snake_case", "snake_case"},
        {"wow!", "wow!!"},
        {"%_!", "%_!!"},
        {"it's \\n", "it's \\n"},  // quotes and backslashes are no pattern characters
        // Second bytes 0x5C (表 95 5C, ソ 83 5C) and 0x5F (ダ 83 5F) belong to their character.
        {Sjis(u"表ソダ"), Sjis(u"表ソダ")},
        {Sjis(u"ダ!"), Sjis(u"ダ") + "!!"},
        // Half-width katakana are single bytes.
        {Sjis(u"ｿ!"), Sjis(u"ｿ") + "!!"},
        // A lead byte without a valid second byte is a byte of its own.
        {std::string("\x83!"), std::string("\x83!!")},
    };
    for (const auto& c : cases) EXPECT_EQ(zel::LikeEscape(c.text), c.escaped) << c.text;
}

TEST(QuickSearchText, TheTypedTextReachesTheConditionAsAQuotedLiteral) {
    const struct {
        std::string typed, condition;
    } cases[] = {
        {"a'%!", "subject like _sjis'%a''%!!%' escape '!'"},
        {"", "subject like _sjis'%%' escape '!'"},
        {"C:\\x", "subject like _sjis'%C:\\\\x%' escape '!'"},
        {std::string("a\0b", 3), "subject like _sjis'%a\\0b%' escape '!'"},
        // Second bytes 0x5C stay single: they belong to 表 and ソ.
        {Sjis(u"表ソ\\"), "subject like _sjis'%" + Sjis(u"表ソ") + "\\\\%' escape '!'"},
        // A lead byte without a valid second byte is a byte of its own: the quote after it
        // is doubled, and the backslash after it is a character's second byte, as the
        // server reads it.
        {"\x95'", "subject like _sjis'%\x95''%' escape '!'"},
        {"\x95\\'", "subject like _sjis'%\x95\\''%' escape '!'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zel::QuickSearchCondition("subject", c.typed), c.condition) << c.typed;
}

// --- against the store ---

class SearchDb : public zeltest::StoreTest {
  protected:
    // A message with one text column set (the others keep their defaults).
    void Mail(long long id, const std::string& column, const std::string& value, int state = 0,
              long long folder = 1) {
        dm.ExecSql("insert into mail (m_id,d_id,s_id,date," + column + ") values (" +
                   std::to_string(id) + "," + std::to_string(folder) + "," + std::to_string(state) +
                   ",'2024-01-01 00:00:00'+interval " + std::to_string(id) + " minute," +
                   zel::SqlChar(value) + ")");
    }
    zel::ListOutcome Search(const std::string& condition, zel::SortOrder sort = {}) {
        return zel::RefreshMailList(dm, model, {true, 0, condition, "", sort});
    }
    Ids Listed() const {
        Ids ids;
        for (int r = 0; r < model.RowCount(); ++r) ids.push_back(model.MailId(r));
        return ids;
    }
    Ids SortedListed() const {
        Ids ids = Listed();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    zel::MailListModel model;
};

TEST_F(SearchDb, TypedTextMatchesOnlyItselfInTheChosenColumn) {
    Mail(1, "subject", "It's mine");
    Mail(2, "subject", "C:\\temp\\file");
    Mail(3, "subject", "100% sure");
    Mail(4, "subject", "snake_case");
    Mail(5, "subject", Sjis(u"表示のテスト"));
    Mail(6, "subject", Sjis(u"ソフト"));
    Mail(7, "subject", "plain ABC");
    Mail(8, "subject", Sjis(u"ャA"));  // 83 83 41: the bytes of ア (83 41) from the middle
    Mail(9, "subject", Sjis(u"ダム"));
    Mail(10, "subject", "wow!");
    Mail(11, "subject", "snakeXcase");
    Mail(12, "body", Sjis(u"明日の会議の資料を送ります。\r\n"));
    Mail(13, "mailfrom", Sjis(u"山田 太郎 <yamada@example.jp>"));
    Mail(14, "recipients", Sjis(u"表 <hyo@example.jp>"));
    Mail(15, "header", Sjis(u"X-Mailer: ソフト\\\r\n"));

    const Ids every{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const struct {
        int column;  // list position: 0 mailfrom, 1 subject, 2 body, 3 recipients, 4 header
        std::string typed;
        Ids found;
    } cases[] = {
        {1, "'", {1}},
        {1, "It's", {1}},
        {1, "\\", {2}},  // not 表 or ソ, whose second byte is 0x5C
        {1, "\\temp\\", {2}},
        {1, "%", every},  // a pattern character: every message with a subject
        {1, "0% s", {3}},
        {1, "snake_case", {4, 11}},  // "_" stands for any one character
        {1, Sjis(u"表"), {5}},
        {1, Sjis(u"表示"), {5}},
        {1, Sjis(u"ソ"), {6}},
        {1, "abc", {7}},       // letters without regard to case
        {1, Sjis(u"ア"), {}},  // whole characters only
        {1, Sjis(u"ダ"), {9}},
        {1, "!", {10}},
        {1, "", every},  // an empty text: every message with a subject
        {2, Sjis(u"資料"), {12}},
        {0, Sjis(u"山田"), {13}},
        {3, Sjis(u"表"), {14}},
        {4, Sjis(u"ソフト\\"), {15}},
        {4, Sjis(u"会議"), {}},
        // Quotes that try to end the literal, also behind a lone lead byte that would take a
        // backslash inserted before the quote as its second byte.
        {1, "' or ''='", {}},
        {1, "\x95' or 1=1 or '", {}},
        {1, "\x95\\' or 1=1 or '", {}},
        {1, "\\' or 1=1 -- ", {}},
        {1, std::string("a\0", 2), {}},
    };
    for (const auto& c : cases) {
        const std::string condition =
            zel::QuickSearchCondition(zel::QuickSearchColumn(c.column), c.typed);
        const zel::ListOutcome out = Search(condition);
        EXPECT_TRUE(out.listed) << condition;
        EXPECT_FALSE(out.failed) << condition << ": " << out.failure;
        EXPECT_EQ(SortedListed(), c.found) << c.column << " " << c.typed;
    }
}

TEST_F(SearchDb, StateIdPlainAndQualifiedListTheSameRows) {
    Mail(1, "subject", "a", 1);
    Mail(2, "subject", "b", 0);
    Mail(3, "subject", "c", 1, 5);
    Mail(4, "subject", "d", 9);  // no state row: listed nowhere
    Mail(5, "subject", "e", 4);
    const Ids unread{3, 1};  // date descending
    for (const std::string& condition :
         std::vector<std::string>{"s_id=1", "mail.s_id=1", "state.s_id=1", "s_id in (1) and d_id>0",
                                  "name=" + zel::SqlChar(Sjis(u"未読"))}) {
        const zel::ListOutcome out = Search(condition);
        EXPECT_FALSE(out.failed) << condition << ": " << out.failure;
        EXPECT_EQ(Listed(), unread) << condition;
    }

    // A folder's filter and the common filter too.
    dm.ExecSql(
        "insert into dir (d_id,p_id,name,filter,allfilter) values "
        "(7,0,'u','s_id=1',0),(8,0,'f','d_id=1',1)");
    zel::RefreshMailList(dm, model, {false, 7, "", "", {}});
    EXPECT_EQ(Listed(), unread);
    for (const char* allFilter : {"s_id<>1", "mail.s_id<>1"}) {
        zel::RefreshMailList(dm, model, {false, 8, "", allFilter, {}});
        EXPECT_EQ(Listed(), (Ids{5, 2})) << allFilter;
    }

    // Sorting by the shared column itself.
    zel::SortOrder byState;
    byState.Toggle("s_id");
    const zel::ListOutcome out = Search("", byState);
    EXPECT_FALSE(out.failed) << out.failure;
    std::vector<int> states;
    for (int r = 0; r < model.RowCount(); ++r) states.push_back(model.StateId(r));
    EXPECT_EQ(states, (std::vector<int>{0, 1, 1, 4}));
}

TEST_F(SearchDb, RejectedConditionKeepsTheListAndTheNextSearchWorks) {
    Mail(1, "subject", "a");
    Mail(2, "subject", "b");
    Search("subject='a'");
    ASSERT_EQ(Listed(), (Ids{1}));
    for (const std::string bad : {"no_such_column=1", "subject like", "s_id=1 and"}) {
        const zel::ListOutcome out = Search(bad);
        EXPECT_TRUE(out.listed) << bad;
        EXPECT_TRUE(out.failed) << bad;
        EXPECT_EQ(out.condition, bad);
        EXPECT_FALSE(out.failure.empty()) << bad;
        EXPECT_EQ(Listed(), (Ids{1})) << bad;
    }
    EXPECT_FALSE(Search(zel::QuickSearchCondition("subject", "b")).failed);
    EXPECT_EQ(Listed(), (Ids{2}));
}

}  // namespace
