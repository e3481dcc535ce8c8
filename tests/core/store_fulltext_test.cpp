// The store's full-text index (mail_fts, Mroonga): the search text it is given, making and
// dropping it, its triggers following every write to mail, and the quick search listing with
// it exactly what LIKE lists, on a corpus of our own, hostile texts included. The cases with
// a store skip when the private server lacks the Mroonga engine.

#include "core/store/fulltext.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/browse/browse_sql.h"
#include "core/browse/search.h"
#include "core/store/sqltext.h"
#include "store_fixture.h"

using zeltest::Scalar;
using zeltest::Sjis;

namespace {

// A Shift_JIS text readable in a failure message.
std::string Show(const std::string& sjis) {
    return QString::fromStdU16String(cp932::ToUtf16(sjis)).toStdString();
}

// ---- The search text of the index (no server) ----

struct QueryCase {
    std::u16string text;
    std::u16string query;  // "" : the index is left out
};

TEST(FulltextQuery, RunsBecomeRequiredPhrases) {
    const QueryCase cases[] = {
        {u"請求書", u"+\"請求書\""},
        {u"請", u""},                                // one character: LIKE alone
        {u"%", u""},
        {u"a", u""},
        {u"ab", u"+\"ab\""},
        {u"請求 送付", u"+\"請求\" +\"送付\""},      // blanks separate runs
        {u"請求　送付", u"+\"請求\" +\"送付\""},     // full-width space too
        {u"請%求書_x", u"+\"求書\""},                // pattern characters too; short runs drop
        {u"a\"b", u"+\"a\\\"b\""},                   // quote and backslash escaped in the phrase
        {u"a\\b", u"+\"a\\\\b\""},
        {u"表示ソフト", u"+\"表示ソフト\""},         // trail bytes 0x5C untouched
        {u"ﾊﾝﾊ", u"+\"ﾊﾝ\""},                        // a last half-width kana may join a mark
        {u"ﾞｰｸﾞ", u"+\"ｰｸﾞ\""},                     // a leading voiced mark is left out
        {u"ﾊﾞｶ", u""},                               // ﾊﾞ is one character to the index
        {u"ﾃｽﾄです", u"+\"ﾃｽﾄです\""},
    };
    for (const QueryCase& c : cases)
        EXPECT_EQ(zel::FulltextBooleanQuery(Sjis(c.text)), Sjis(c.query))
            << Show(Sjis(c.text));
}

TEST(FulltextQuery, PrefilterOnlyForIndexedColumns) {
    EXPECT_EQ(zel::FulltextPrefilter("body", "ab"),
              "m_id in (select m_id from mail_fts where match(body) against(_sjis'+\"ab\"' in "
              "boolean mode))");
    EXPECT_EQ(zel::FulltextPrefilter("recipients", "ab"), "");
    EXPECT_EQ(zel::FulltextPrefilter("header", "ab"), "");
    EXPECT_EQ(zel::FulltextPrefilter("body", "a"), "");
    EXPECT_EQ(zel::QuickSearchCondition("subject", "x", true),
              zel::QuickSearchCondition("subject", "x", false));
    EXPECT_EQ(zel::QuickSearchCondition("subject", "xy", true),
              zel::FulltextPrefilter("subject", "xy") + " and " +
                  zel::QuickSearchCondition("subject", "xy", false));
}

// ---- Against the private MariaDB ----

class FulltextTest : public zeltest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!zel::FulltextEngineAvailable(dm))
            GTEST_SKIP() << "the private MariaDB has no Mroonga engine (scripts/mariadb.sh "
                            "loads it when mariadb-plugin-mroonga is installed)";
    }

    void Insert(int id, const std::string& from, const std::string& subject,
                const std::string& body) {
        dm.ExecSql("insert into mail (m_id,d_id,s_id,mailfrom,subject,body,date) values (" +
                   std::to_string(id) + ",1,1," + zel::SqlChar(from) + "," +
                   zel::SqlChar(subject) + "," + zel::SqlChar(body) + ",now())");
    }

    // The ids condition lists, in order, as "1,4,9".
    std::string Ids(const std::string& condition) {
        return Scalar(dm, "select ifnull(group_concat(m_id order by m_id),'') from mail where " +
                              condition);
    }
    std::string Indexed(const std::string& column, const std::u16string& text) {
        return Ids(zel::FulltextPrefilter(column, Sjis(text)));
    }
};

TEST_F(FulltextTest, OnAndOffKeepOtherTriggers) {
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::Off);
    EXPECT_EQ(zel::ReadFulltextSize(dm).rows, -1);
    dm.ExecSql("create table other_log (m_id int)");
    dm.ExecSql(
        "create trigger other_log_ai after insert on mail for each row "
        "insert into other_log values (new.m_id)");
    Insert(1, "a@example.jp", Sjis(u"請求書"), Sjis(u"本文"));

    zel::FulltextOn(Db().Params());
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::On);
    EXPECT_TRUE(zel::FulltextUsable(dm));
    EXPECT_EQ(Scalar(dm, "select count(*) from mail_fts"), "1");
    zel::FulltextOn(Db().Params());  // again: made anew
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::On);
    Insert(2, "b@example.jp", "x", "y");
    EXPECT_EQ(Scalar(dm, "select count(*) from mail_fts"), "2");

    zel::FulltextOff(dm);
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::Off);
    zel::FulltextOff(dm);  // nothing to drop
    Insert(3, "c@example.jp", "x", "y");  // mail still writable without the table
    EXPECT_EQ(Scalar(dm, "select group_concat(m_id order by m_id) from other_log"), "1,2,3");

    // A table without its triggers or its keys (a build that stopped) is not used.
    dm.ExecSql(zel::FulltextCreateTableSql());
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::Partial);
    EXPECT_FALSE(zel::FulltextUsable(dm));
    zel::FulltextOn(Db().Params());
    dm.ExecSql("alter table mail_fts drop key mail_fts_body");
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::Partial);
    dm.ExecSql("alter table mail_fts add fulltext key mail_fts_body (body)");
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::On);
    dm.ExecSql("drop trigger mail_fts_ad");
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::Partial);
}

TEST_F(FulltextTest, TriggersFollowEveryWrite) {
    zel::FulltextOn(Db().Params());
    Insert(1, Sjis(u"山田 <yamada@example.jp>"), Sjis(u"見積書"), Sjis(u"お世話になります"));
    EXPECT_EQ(Indexed("subject", u"見積書"), "1");
    EXPECT_EQ(Indexed("mailfrom", u"yamada"), "1");

    // A long body as the program stores it: an insert, then appended chunks. The word in the
    // last chunk is found.
    std::string body(1'200'000, 'x');
    for (std::size_t i = 0; i < body.size(); i += 100) body[i] = '\n';
    body += Sjis(u"最後の請求書");
    const std::vector<std::string> chunks = zel::SqlCharChunks(body);
    ASSERT_GT(chunks.size(), 1u);
    dm.ExecSql("insert into mail (m_id,d_id,s_id,subject,body) values (2,1,1,'long'," +
               chunks[0] + ")");
    zel::AppendBodyChunks(dm, zel::Conn::Main, 2, chunks);
    EXPECT_EQ(Indexed("body", u"最後の請求書"), "2");

    // The user's own SQL.
    dm.ExecSql("update mail set subject=" + zel::SqlChar(Sjis(u"注文書")) + " where m_id=1");
    EXPECT_EQ(Indexed("subject", u"見積書"), "");
    EXPECT_EQ(Indexed("subject", u"注文書"), "1");
    dm.ExecSql("update mail set s_id=0 where m_id=1");  // a state change keeps the row
    EXPECT_EQ(Indexed("subject", u"注文書"), "1");
    dm.ExecSql("update mail set m_id=5 where m_id=1");
    EXPECT_EQ(Indexed("subject", u"注文書"), "5");
    EXPECT_EQ(Scalar(dm, "select group_concat(m_id order by m_id) from mail_fts"), "2,5");
    dm.ExecSql("delete from mail where m_id=5");
    EXPECT_EQ(Scalar(dm, "select group_concat(m_id order by m_id) from mail_fts"), "2");

    // A rolled-back transaction leaves no row the list would show.
    dm.ExecSql("start transaction");
    Insert(7, "r@example.jp", Sjis(u"取消"), "z");
    dm.ExecSql("rollback");
    EXPECT_EQ(Ids(zel::QuickSearchCondition("subject", Sjis(u"取消"), true)), "");
}

// The quick search with the index lists what it lists without it.
TEST_F(FulltextTest, QuickSearchEqualsLike) {
    struct Mail {
        std::u16string from, subject, body;
    };
    const Mail corpus[] = {
        {u"山田 太郎 <yamada@example.jp>", u"請求書の送付について",
         u"いつもお世話になっております。\r\n請求書を送付いたします。\r\n株式\r\n会社山田"},
        {u"Tanaka <TANAKA@Example.COM>", u"Re: Meeting agenda",
         u"Hello World, the quick brown fox.\r\nABC def GHI"},
        {u"ｻﾄｳ ｼｮｳｼﾞ <sato@example.ne.jp>", u"ﾊﾝｶｸｶﾅの件名 ﾊﾝﾊﾞｰｸﾞ",
         u"ﾃｽﾄ本文です。ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟﾌﾟ"},
        {u"鈴木 <suzuki@example.org>", u"【重要】表示ソフトの更新",
         u"表示ソフト（Ver.2）を更新しました。\r\n詳細は添付の資料をご覧ください。"},
        {u"\"O'Brien\" <ob@example.ie>", u"It's 100% \"quoted\" \\ back",
         u"50% off_sale! a_b c%d \"quote\" back\\slash 'single'"},
        {u"請求 担当 <billing@example.jp>", u"ご請求金額のお知らせ",
         u"全角ＡＢＣと半角abc、数字１２３と123。全角　空白。"},
        {u"", u"", u""},
    };
    int id = 0;
    for (const Mail& m : corpus) Insert(++id, Sjis(m.from), Sjis(m.subject), Sjis(m.body));
    dm.ExecSql("insert into mail (m_id,d_id,s_id) values (99,1,1)");  // NULL texts
    zel::FulltextOn(Db().Params());
    ++id;
    Insert(++id, Sjis(u"後から <later@example.jp>"), Sjis(u"追加の請求書"),
           Sjis(u"請求書を再送します。Hello again"));

    const std::u16string queries[] = {
        u"請求書", u"請求", u"請", u"求書", u"株式会社", u"株式", u"会社山田", u"お世話",
        u"hello", u"HELLO", u"World", u"orld", u"o", u"lo w", u"abc", u"ＡＢＣ", u"ａｂｃ",
        u"123", u"１２３", u"example", u"xample.co", u"@example.jp", u"tanaka@example.com",
        u"ﾊﾝｶｸ", u"ハンカク", u"ﾊﾝﾊ", u"ﾊﾞｰｸﾞ", u"ｶﾞｷﾞ", u"ﾊﾟﾋﾟﾌﾟ", u"ﾃｽﾄ本文",
        u"表示ソフト", u"ソフト", u"表", u"（Ver.2）", u"Ver.2", u"【重要】", u"全角　空白",
        u"100%", u"%", u"_", u"a_b", u"c%d", u"50% off", u"It's", u"O'Brien", u"\"quote\"",
        u"back\\slash", u"\\", u"'", u"''", u"\"", u"山田 太郎", u"山田　太郎", u"再送",
        // Hostile texts: data only, through LIKE and through the index's query language.
        u"') or 1=1 -- ", u"\" or \"\"=\"", u"*D+ 請求", u"+請求 -書", u"請求*", u"(請求)",
        u"\\\"); drop table mail; --", u"表\\", u"ソ'", u"ソ\"", u"~請求 <書 >送付",
        u"\r\n", u"請求\r\n書", u" ", u"　"};
    const char* columns[] = {"subject", "body", "mailfrom"};
    int narrowed = 0;
    for (const char* column : columns) {
        for (const std::u16string& q : queries) {
            const std::string text = Sjis(q);
            const std::string like = Ids(zel::QuickSearchCondition(column, text, false));
            const std::string indexed = Ids(zel::QuickSearchCondition(column, text, true));
            EXPECT_EQ(indexed, like) << column << " " << Show(text);
            if (!zel::FulltextPrefilter(column, text).empty()) ++narrowed;
        }
    }
    EXPECT_GT(narrowed, 100);  // most queries went through the index
    EXPECT_EQ(Scalar(dm, "select count(*) from mail"), std::to_string(id));  // nothing broken
    EXPECT_EQ(zel::ReadFulltextState(dm), zel::FulltextState::On);
    // The index itself finds the word on its own.
    EXPECT_EQ(Indexed("body", u"請求書"), "1,9");
}

// A folder's condition in the documented form works in the mail list's query.
TEST_F(FulltextTest, ConditionFormInTheListQuery) {
    Insert(1, "a@example.jp", Sjis(u"請求書"), Sjis(u"請求書を送ります"));
    Insert(2, "b@example.jp", Sjis(u"見積"), Sjis(u"見積書です"));
    zel::FulltextOn(Db().Params());
    const std::string condition = Sjis(
        u"m_id in (select m_id from mail_fts where match(body) against('請求書' in boolean "
        u"mode))");
    dm.OpenSql(zel::browse_sql::MailListQuery(condition, "", "m_id", 1));
    ASSERT_EQ(dm.SQLQuery2().RecordCount(), 1);
    EXPECT_EQ(dm.SQLQuery2().FieldAsIntByName("m_id"), 1);
    dm.ReleaseSql();
    // Sorting rules and the detailed search use the same join.
    EXPECT_EQ(Scalar(dm, "select count(*) from mail join state using (s_id) where (" +
                             condition + ") and d_id=1"),
              "1");
}

}  // namespace
