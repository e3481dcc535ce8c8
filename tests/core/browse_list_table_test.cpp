// Table mail_list against a fresh store on the private MariaDB: the list it gives equals the
// list from mail for every kind of condition, the triggers keep it in step whoever writes
// mail, an older store gets it at connection, and a server that refuses triggers leaves the
// store listing from mail.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/browse/browse_sql.h"
#include "core/browse/mail_columns.h"
#include "core/browse/mail_list.h"
#include "core/browse/mail_list_model.h"
#include "core/store/mail_list_table.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"
#include "store_fixture.h"

namespace {

using zeltest::Sjis;

// Every column mail_list holds, compared with mail's.
constexpr const char* kOutOfStep =
    "select count(*) from mail m left join mail_list l using (m_id) where l.m_id is null or "
    "not (m.d_id<=>l.d_id and m.flag<=>l.flag and m.s_id<=>l.s_id and m.mailfrom<=>l.mailfrom "
    "and m.recipients<=>l.recipients and m.cc<=>l.cc and m.bcc<=>l.bcc and "
    "m.replyto<=>l.replyto and m.date<=>l.date and m.subject<=>l.subject and "
    "m.priority<=>l.priority and m.size<=>l.size and m.regdate<=>l.regdate)";

// Builds mail in a store where mail_list and its triggers may or may not exist. It lists in search
// mode, either from mail or from mail_list, and compares the two.
class ListTable : public zeltest::StoreTest {
  protected:
    std::string Scalar(const std::string& sql) { return zeltest::Scalar(dm, sql); }
    // Flag alternates with the id (odd ids 1) and the sender differs per id, so a mixed-up row
    // shows. Priority and regdate are fixed, and the size defaults to 10.
    void Mail(long long id, long long dir, int state, const std::string& date,
              const std::string& subject, const std::string& body, const std::string& header = "",
              int size = 10) {
        dm.ExecSql(
            "insert into mail (m_id,d_id,flag,s_id,mailfrom,recipients,date,subject,priority,body,"
            "size,regdate,header) values (" +
            std::to_string(id) + "," + std::to_string(dir) + "," + std::to_string(id % 2) + "," +
            std::to_string(state) + ",'a" + std::to_string(id) + "@example.jp','me@example.jp','" +
            date + "'," + zel::SqlChar(subject) + ",'3'," + zel::SqlChar(body) + "," +
            std::to_string(size) + ",'2024-05-01 00:00:00'," + zel::SqlChar(header) + ")");
    }
    // The fixture: folders 1, 2 and 5, states read, unread and ★ (a state of the user's),
    // equal dates and sizes (the order between them comes from m_id), texts that only the
    // bodies or the headers hold, an attachment row.
    void Fixture() {
        // A state the new store lacks, so the state-name join is tested on a row added later.
        dm.ExecSql("insert into state (s_id,name) values (7," + zel::SqlChar(Sjis(u"★")) + ")");
        const std::string meeting = Sjis(u"会議のご案内");
        const std::string invoice = Sjis(u"請求書を添付します");
        Mail(1, 1, 1, "2024-01-01 10:00:00", meeting, Sjis(u"本文") + invoice, "X-Test: 1");
        Mail(2, 1, 0, "2024-01-02 10:00:00", "hello", Sjis(u"こんにちは"), "", 30);
        Mail(3, 1, 0, "2024-01-02 10:00:00", meeting + " 2", invoice, "", 30);
        Mail(4, 2, 4, "2024-01-03 10:00:00", "sent", "sent body");
        Mail(5, 5, 7, "2024-01-04 10:00:00", "starred", "x", "X-Test: 5", 50);
        Mail(6, 5, 1, "2024-01-04 10:00:00", meeting, "y");
        Mail(7, 1, 9, "2024-01-05 10:00:00", "no state row", invoice);
        // Mail 2's attachment is what the correlated subquery case matches.
        dm.ExecSql("insert into attachment (m_id,filename,encode,rowfile) values (2,'a.txt','base64',1)");
    }
    // Every listed row with every field the list shows, in list order.
    std::vector<std::string> List(std::string_view condition, bool fromListTable,
                                  zel::SortOrder sort, bool* usedListTable = nullptr,
                                  std::size_t firstPart = 0, std::string* rest = nullptr) {
        // A fresh model each call, with every field mail_list holds plus the state name.
        zel::MailListModel model;
        model.SetColumns(zel::BuildMailColumns(
                             "subject|mailfrom|recipients|cc|bcc|date|priority|size|regdate|name",
                             "1|1|1|1|1|1|1|1|1|1")
                             .columns);
        zel::ListRequest r;
        r.searchMode = true;
        r.searchCondition = condition;
        r.sort = sort;
        r.listTable = fromListTable;
        r.firstPart = firstPart;
        // firstPart limits the rows fetched now. The remaining rows come back as a query in
        // out.rest.
        const zel::ListOutcome out = zel::RefreshMailList(dm, model, r);
        EXPECT_FALSE(out.failed) << condition << ": " << out.failure;
        if (usedListTable) *usedListTable = out.fromListTable;
        if (rest) *rest = out.rest;
        std::vector<std::string> rows;
        for (int row = 0; row < model.RowCount(); ++row) {
            std::string line = std::to_string(model.MailId(row)) + " f" +
                               std::to_string(model.Flag(row)) + " s" +
                               std::to_string(model.StateId(row));
            for (int c = 0; c < model.columnCount(); ++c)
                line += "|" + std::string(model.ValueAt(row, c));
            rows.push_back(line);
        }
        return rows;
    }
    // kOutOfStep finds mail rows missing from mail_list or differing in a column. The count
    // difference adds mail_list rows that have no mail row.
    int OutOfStep() {
        return std::stoi(Scalar(kOutOfStep)) +
               std::abs(std::stoi(Scalar("select count(*) from mail")) -
                        std::stoi(Scalar("select count(*) from mail_list")));
    }
};

struct ConditionCase {
    const char* name;
    std::u16string condition;
    // True when the list can be read from mail_list; the body and header cases name columns only
    // mail has.
    bool readsListTable;  // false: it names a column only mail has
};

TEST_F(ListTable, ListEqualsTheListFromMailForEveryKindOfCondition) {
    Fixture();
    ASSERT_TRUE(zel::EnsureMailListTable(dm));
    const std::vector<ConditionCase> cases = {
        {"everything", u"", true},
        {"folder", u"d_id=1", true},
        {"folder_qualified", u"mail.d_id=5", true},
        {"two_folders", u"d_id=2 or d_id=5", true},
        {"state", u"s_id=1", true},
        {"state_qualified", u"mail.s_id=0 and mail.m_id>2", true},
        {"state_name", u"state.name='★'", true},
        {"subject_like", u"subject like '%会議%'", true},
        {"body_like", u"body like '%請求書%'", false},
        {"header_like", u"mail.header like '%X-Test%'", false},
        {"subquery_on_mail", u"m_id in (select m_id from mail where body like '%請求書%')", true},
        {"correlated_subquery", u"exists (select 1 from attachment where attachment.m_id=mail.m_id)",
         true},
    };
    // Every case is run by three fields in both directions, six runs each, since equal dates and
    // sizes test the tie-break on m_id.
    for (const ConditionCase& c : cases) {
        for (const char* field : {"date", "subject", "size"}) {
            for (int direction : {-1, 1}) {
                SCOPED_TRACE(std::string(c.name) + " by " + field + " " +
                             std::to_string(direction));
                const std::string condition = Sjis(c.condition);
                bool narrow = false;
                const auto fromMail = List(condition, false, {field, direction});
                const auto fromList = List(condition, true, {field, direction}, &narrow);
                EXPECT_EQ(fromList, fromMail);
                // narrow reports whether the listing really used mail_list. A subquery on mail
                // still lets the outer list read mail_list.
                EXPECT_EQ(narrow, c.readsListTable);
            }
        }
    }
    // The fixture's rows are all there to be compared (7 has no state row).
    EXPECT_EQ(List("", true, {}).size(), 6u);
}

TEST_F(ListTable, FirstPartAndRestMakeTheWholeListInOneOrder) {
    Fixture();
    ASSERT_TRUE(zel::EnsureMailListTable(dm));
    for (const char* field : {"date", "size", "subject"}) {
        SCOPED_TRACE(field);
        const auto whole = List("", true, {field, -1});
        std::string rest;
        // The first two rows are listed now; rest is SQL for the others in the same order.
        const auto first = List("", true, {field, -1}, nullptr, 2, &rest);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first, std::vector<std::string>(whole.begin(), whole.begin() + 2));
        ASSERT_FALSE(rest.empty());
        zel::RowSet restRows;
        dm.OpenRowSet(rest, restRows);
        ASSERT_EQ(restRows.RowCount(), whole.size() - 2);
        for (std::size_t i = 0; i < restRows.RowCount(); ++i)
            EXPECT_EQ(std::to_string(std::stoll(std::string(restRows.Value(i, 0)))),
                      whole[i + 2].substr(0, whole[i + 2].find(' ')));
    }
    // A list no longer than the first part is whole: nothing follows.
    std::string rest = "unset";
    // Folder 5 holds mails 5 and 6, exactly the first part.
    EXPECT_EQ(List("d_id=5", true, {}, nullptr, 2, &rest).size(), 2u);
    // Folder 2 holds only mail 4.
    EXPECT_EQ(List("d_id=2", true, {}, nullptr, 2, &rest).size(), 1u);
    EXPECT_EQ(rest, "");
}

TEST_F(ListTable, TriggersKeepItInStepWhoeverWritesMail) {
    // Table and triggers come first, so every fixture row reaches mail_list through the insert
    // trigger.
    ASSERT_TRUE(zel::EnsureMailListTable(dm));
    Fixture();
    EXPECT_EQ(OutOfStep(), 0);
    struct Step {
        const char* what;
        std::string sql;
    };
    const std::vector<Step> steps = {
        {"state change", "update mail set s_id=0 where m_id=1"},
        {"move to the trash", "update mail set d_id=4 where m_id in (2,3)"},
        {"body chunk appended", zel::BodyAppendSql(1, zel::SqlChar(Sjis(u"続きの本文")))},
        {"size and flag", "update mail set size=size+100,flag=1 where m_id=5"},
        {"user's own update of several columns",
         "update mail set subject=concat(subject,'!'),date=null,cc='c@example.jp' where d_id=5"},
        {"id changed", "update mail set m_id=m_id+100 where m_id=6"},
        {"many rows at once",
         "insert into mail (m_id,d_id,s_id,subject,body) select seq,1,1,concat('bulk ',seq),"
         "repeat('x',seq) from seq_200_to_260"},
        {"delete by id", "delete from mail where m_id=4"},
        {"delete by condition", "delete from mail where subject like 'bulk 21%'"},
        {"replace", "replace into mail (m_id,d_id,s_id,subject) values (1,3,3,'draft again')"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        dm.ExecSql(s.sql);
        EXPECT_EQ(OutOfStep(), 0);
    }
    EXPECT_EQ(Scalar("select subject from mail_list where m_id=1"), "draft again");
    EXPECT_EQ(Scalar("select count(*) from mail_list where m_id=6"), "0");
    EXPECT_EQ(Scalar("select d_id from mail_list where m_id=106"), "5");
}

TEST_F(ListTable, OlderStoreGetsTableTriggersAndRowsAtConnection) {
    // A store made before the table: mail rows, no mail_list, no triggers.
    for (std::string_view t : zel::kMailListTriggers) dm.ExecSql("drop trigger " + std::string(t));
    dm.ExecSql("drop table mail_list");
    Fixture();
    dm.ExecSql(
        "insert into mail (m_id,d_id,s_id,subject,body) select seq,1,1,concat('old ',seq),'b' "
        "from seq_100_to_12099");
    // Fills mail_list from mail, 7 fixture rows plus 12000 sequence rows.
    EXPECT_TRUE(zel::EnsureMailListTable(dm));
    EXPECT_EQ(OutOfStep(), 0);
    EXPECT_EQ(Scalar("select count(*) from mail_list"), "12007");
    // An empty comment means the fill finished.
    EXPECT_EQ(Scalar("select table_comment from information_schema.tables where "
                     "table_schema=database() and table_name='mail_list'"),
              "");
    // The triggers made here are those of inittbl.sql.
    zeltest::TestDatabase fresh;
    ASSERT_TRUE(fresh.RunInitScript().empty());
    zel::TDM1 other;
    other.ConnectDatabase(fresh.Params());
    for (std::string_view t : zel::kMailListTriggers) {
        const std::string sql =
            "select replace(action_statement,' ','') from information_schema.triggers where "
            "trigger_schema=database() and trigger_name='" + std::string(t) + "'";
        EXPECT_EQ(zeltest::Scalar(dm, sql), zeltest::Scalar(other, sql)) << t;
    }
    // Once complete it is left alone, and the triggers go on.
    EXPECT_TRUE(zel::EnsureMailListTable(dm));
    dm.ExecSql("delete from mail where m_id between 100 and 199");
    EXPECT_EQ(OutOfStep(), 0);
}

TEST_F(ListTable, TableLeftIncompleteOrStaleIsFilledAgain) {
    Fixture();
    ASSERT_TRUE(zel::EnsureMailListTable(dm));
    // Writes while a trigger was missing (a restored dump, a program cut short).
    dm.ExecSql("drop trigger mail_list_ad");
    dm.ExecSql("drop trigger mail_list_au");
    dm.ExecSql("delete from mail where m_id=2");
    dm.ExecSql("update mail set subject='changed' where m_id=3");
    ASSERT_NE(OutOfStep(), 0);
    // The stale rows are found and filled again.
    EXPECT_TRUE(zel::EnsureMailListTable(dm));
    EXPECT_EQ(OutOfStep(), 0);
    // A fill that ended half way (the comment still says so).
    dm.ExecSql("alter table mail_list comment='" + std::string(zel::kMailListFilling) + "'");
    dm.ExecSql("delete from mail_list where m_id>3");
    EXPECT_TRUE(zel::EnsureMailListTable(dm));
    EXPECT_EQ(OutOfStep(), 0);
}

// A server that refuses triggers: the store keeps working, the list reads mail.
TEST_F(ListTable, WithoutTriggerPrivilegeTheStoreListsFromMail) {
    for (std::string_view t : zel::kMailListTriggers) dm.ExecSql("drop trigger " + std::string(t));
    dm.ExecSql("drop table mail_list");
    Fixture();
    zel::TDM1 admin;
    // Connects as the OS user over the test socket with no database, to create a user.
    admin.ConnectDatabase({zeltest::TestDbSocket(), "", zeltest::OsUser(), ""});
    // The process id keeps parallel runs from sharing the user.
    const std::string user = "zelnotrig" + std::to_string(getpid());
    admin.ExecSql("drop user if exists '" + user + "'@'localhost'");
    admin.ExecSql("create user '" + user + "'@'localhost' identified by 'pw'");
    // Every right the store needs except trigger.
    admin.ExecSql("grant select,insert,update,delete,create,drop,alter,index,lock tables on " +
                  Db().Name() + ".* to '" + user + "'@'localhost'");
    zel::TDM1 limited;
    limited.ConnectDatabase({zeltest::TestDbSocket(), Db().Name(), user, "pw"});
    // Creating the triggers fails, so it returns false and leaves no trigger. The check goes
    // through dm.
    EXPECT_FALSE(zel::EnsureMailListTable(limited));
    EXPECT_EQ(Scalar("select count(*) from information_schema.triggers where "
                     "trigger_schema=database()"),
              "0");
    // Writing and listing as before.
    limited.ExecSql("insert into mail (m_id,d_id,s_id,subject,body) values (50,1,1,'new','b')");
    limited.ExecSql("update mail set body=concat(body,'c') where m_id=50");
    limited.ExecSql("delete from mail where m_id=2");
    zel::MailListModel model;
    zel::ListRequest r;
    r.folderId = 1;
    r.listTable = false;
    // listTable false lists from mail.
    const zel::ListOutcome out = zel::RefreshMailList(limited, model, r);
    EXPECT_FALSE(out.failed) << out.failure;
    EXPECT_FALSE(out.fromListTable);
    // Folder 1 held 1, 2, 3 and 7. Mail 2 is deleted, 7 has no state row and 50 is new, leaving 3.
    ASSERT_EQ(model.RowCount(), 3);
    // Mail 3 (Jan 2) is newer than mail 1 (Jan 1).
    EXPECT_EQ(model.MailId(0), 3);
    EXPECT_EQ(model.MailId(2), 50);  // no date: last, newest first
    limited.Disconnect();
    admin.ExecSql("drop user '" + user + "'@'localhost'");
}

}  // namespace
