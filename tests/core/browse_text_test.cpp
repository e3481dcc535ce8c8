// Folder tree building, statement texts, list columns and sort order: everything of the
// folder tree and the mail list that needs no server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "codec/cp932.h"
#include "core/browse/browse_sql.h"
#include "core/browse/folder_tree.h"
#include "core/browse/mail_columns.h"
#include "core/texts.h"
#include "core/zelerror.h"

namespace {

using zel::FolderRow;
using zel::FolderTree;

using zeltest::Sjis;

// The tree as text: one "id:name" per node in tree order, children in brackets.
std::string Shape(const FolderTree& tree, const std::vector<int>& level) {
    // Nodes are indices into tree.nodes, and children hold indices too. Siblings are joined by
    // spaces and a node's children follow it in brackets, e.g. "1:a[5:b 6:c]".
    std::string s;
    for (int i : level) {
        if (!s.empty()) s += ' ';
        const zel::FolderNode& n = tree.nodes[i];
        s += std::to_string(n.id) + ":" + n.name;
        if (!n.children.empty()) s += "[" + Shape(tree, n.children) + "]";
    }
    return s;
}
// Starts from the roots, so an empty tree gives "".
std::string Shape(const FolderTree& tree) { return Shape(tree, tree.roots); }

// name becomes the test's suffix through the lambda at the end of the instantiation.
struct TreeCase {
    const char* name;
    std::vector<FolderRow> rows;  // in result order (sorted by name)
    std::string shape;
};

class FolderTreeBuild : public testing::TestWithParam<TreeCase> {};

TEST_P(FolderTreeBuild, Shape) {
    EXPECT_EQ(Shape(zel::BuildFolderTree(GetParam().rows)), GetParam().shape);
}

// A row whose parent never appears, whose parent is itself, or that sits in a loop is left out. So
// is everything under it: 6 hangs from the missing 5 and goes too.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderTreeBuild,
    testing::Values(
        TreeCase{"empty", {}, ""},
        TreeCase{"top_level_in_result_order", {{2, 0, "a"}, {1, 0, "b"}}, "2:a 1:b"},
        TreeCase{"children_appended_last", {{1, 0, "a"}, {5, 1, "b"}, {6, 1, "c"}}, "1:a[5:b 6:c]"},
        // "a" sorts before its parent "p": it waits for the second pass, and so comes after
        // the parent's other child in that pass order.
        TreeCase{"child_before_parent",
                 {{7, 6, "a"}, {6, 1, "p"}, {1, 0, "x"}, {8, 6, "z"}},
                 "1:x[6:p[8:z 7:a]]"},
        TreeCase{"missing_parent_left_out", {{1, 0, "a"}, {5, 99, "b"}, {6, 5, "c"}}, "1:a"},
        TreeCase{"loop_left_out", {{1, 0, "a"}, {5, 6, "b"}, {6, 5, "c"}}, "1:a"},
        TreeCase{"own_parent_left_out", {{5, 5, "self"}}, ""},
        TreeCase{"duplicate_id_first_row_wins", {{1, 0, "a"}, {1, 0, "b"}}, "1:a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderTree, NinePassesAtMost) {
    // A chain whose every link sorts before its parent needs one pass per level: depth 9
    // is built, depth 10 is not.
    std::vector<FolderRow> rows;
    // Rows are pushed 10 down to 1, so each child precedes its parent. Pass one places only 1
    // (parent 0), and each further pass adds one level. After nine passes ids 1 to 9 are placed
    // and 10 is left out.
    for (int id = 10; id >= 1; --id) rows.push_back({id, id - 1, "n" + std::to_string(id)});
    FolderTree tree = zel::BuildFolderTree(rows);
    EXPECT_EQ(tree.nodes.size(), 9u);
    // Find returns a node index, or -1 when the id is absent.
    EXPECT_GE(tree.Find(9), 0);
    EXPECT_EQ(tree.Find(10), -1);
}

TEST(FolderTree, FindSearchesEveryDepth) {
    FolderTree tree = zel::BuildFolderTree({{1, 0, "a"}, {2, 1, "b"}, {3, 2, "c"}, {4, 0, "d"}});
    ASSERT_GE(tree.Find(3), 0);
    EXPECT_EQ(tree.nodes[tree.Find(3)].name, "c");
    // parent is a node index, not a folder id: it equals Find(2), the index of id 2.
    EXPECT_EQ(tree.nodes[tree.Find(3)].parent, tree.Find(2));
    // Id 0 marks top level in the rows and is never a node itself.
    EXPECT_EQ(tree.Find(0), -1);
    EXPECT_EQ(tree.Find(5), -1);
}

TEST(FolderStatements, Texts) {
    namespace sql = zel::browse_sql;
    // A new folder is named "New" plus its id, filters on its own d_id, and has allfilter set to
    // 1.
    EXPECT_EQ(
        sql::InsertNewFolder(12, 3),
        "insert into dir (d_id,p_id,name,filter,allfilter) values (12,3,'New12','d_id=12',1)");
    // The name is written as the decimal code of each byte, so a'b becomes 97,39,98 and the quote
    // needs no escaping. An empty name is written as ''.
    EXPECT_EQ(sql::RenameFolder(7, "a'b"), "update dir set name=CHAR(97,39,98) where d_id=7");
    EXPECT_EQ(sql::RenameFolder(7, ""), "update dir set name='' where d_id=7");
    EXPECT_EQ(sql::DeleteFolderRow(5), "delete from dir where d_id=5");
    EXPECT_EQ(sql::DeleteFolderMail(5), "delete from mail where d_id=5");
    EXPECT_EQ(sql::MoveFolderToTop(5), "update dir set p_id=0 where d_id=5");
    EXPECT_EQ(sql::MoveFolderUnder(5, 9), "update dir set p_id=9 where d_id=5");
    EXPECT_EQ(sql::ReadFolderFilter(5), "select filter from dir where d_id=5");
    // Filters are written the same way, as byte codes.
    EXPECT_EQ(sql::WriteFolderFilter(5, "s_id=1"),
              "update dir set filter=CHAR(115,95,105,100,61,49) where d_id=5");
    // The flag is written as 1 or 0.
    EXPECT_EQ(sql::SetFolderAllFilter(5, true), "update dir set allfilter=1 where d_id=5");
    EXPECT_EQ(sql::SetFolderAllFilter(5, false), "update dir set allfilter=0 where d_id=5");
}

TEST(MailStatements, Texts) {
    namespace sql = zel::browse_sql;
    EXPECT_EQ(sql::ReadFolderListFilter(3), "select filter,allfilter from dir where d_id=3");
    // FetchBody compares m_id with a quoted literal, while MarkRead uses the bare number and sets
    // s_id to 0.
    EXPECT_EQ(sql::FetchBody(42), "select body from mail where m_id = '42'");
    EXPECT_EQ(sql::MarkRead(42), "update mail set s_id=0 where m_id=42");
}

// direction -1 sorts descending and 1 ascending.
struct QueryCase {
    const char* name;
    const char* condition;
    const char* allFilter;
    const char* sortField;
    int direction;
    const char* tail;  // what follows the fixed head
};

class MailListQuery : public testing::TestWithParam<QueryCase> {};

// Every case shares the fixed head that joins state through its primary index. Only the tail
// differs.
TEST_P(MailListQuery, Text) {
    const QueryCase& c = GetParam();
    EXPECT_EQ(zel::browse_sql::MailListQuery(c.condition, c.allFilter, c.sortField, c.direction),
              std::string("select straight_join m_id,flag,state.name,mailfrom,recipients,cc,bcc,"
                          "date,subject,priority,size,regdate,state.s_id from mail join state "
                          "force index (primary) using (s_id)") +
                  c.tail);
}

// The condition and the common filter are each put in parentheses and joined by "and"; either may
// stand alone. mail.m_id is always added last, in the same direction as the sort field.
INSTANTIATE_TEST_SUITE_P(
    Table, MailListQuery,
    testing::Values(
        QueryCase{"no_condition", "", "", "date", -1, " order by date desc,mail.m_id desc"},
        QueryCase{"condition", "d_id=1", "", "date", -1,
                  " where (d_id=1) order by date desc,mail.m_id desc"},
        QueryCase{"both", "d_id=5 or d_id=6", "s_id<>4", "subject", 1,
                  " where (d_id=5 or d_id=6) and (s_id<>4) order by subject,mail.m_id"},
        QueryCase{"common_filter_alone", "", "s_id=1", "size", 1,
                  " where (s_id=1) order by size,mail.m_id"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parts of a long list: the first screen and the rest from the narrow table, read in one
// fixed order (m_id breaks ties) so that the two parts join without a gap.
TEST(MailListQuery, PartsFromListTable) {
    namespace sql = zel::browse_sql;
    // Limit 200 with no offset gives "limit 0,200". No sort field is set, so it sorts by date
    // descending.
    sql::ListSelect s;
    s.fields = "m_id,subject";
    // The narrow table is aliased as mail, so mail.m_id and using (s_id) still apply.
    s.table = sql::ListTable::MailList;
    s.condition = "d_id=1";
    s.limit = 200;
    EXPECT_EQ(sql::MailListQuery(s),
              "select straight_join m_id,subject from mail_list as mail join state force index "
              "(primary) using (s_id) "
              "where (d_id=1) order by date desc,mail.m_id desc limit 0,200");
    // Limit 0 with offset 200 reads every row from 200 on: the rest after the first screen.
    s.limit = 0;
    s.offset = 200;
    s.sortField = "size";
    s.sortDirection = 1;
    EXPECT_EQ(sql::MailListQuery(s),
              "select straight_join m_id,subject from mail_list as mail join state force index "
              "(primary) using (s_id) "
              "where (d_id=1) order by size,mail.m_id limit 200,18446744073709551615");
}

// The list fetches what it needs and what its columns show, nothing else.
TEST(ListFields, NeededAndShown) {
    namespace sql = zel::browse_sql;
    // The five needed fields always come first. subject and name are already among them, and body
    // and nosuch are dropped. "Date" is matched as date, and cc and date come out in that order,
    // not in the order asked.
    EXPECT_EQ(sql::ListFields({}), "m_id,flag,state.name,subject,state.s_id");
    EXPECT_EQ(sql::ListFields({"Date", "subject", "name", "cc", "body", "nosuch"}),
              "m_id,flag,state.name,subject,state.s_id,cc,date");
}

// Known field names get a display title. Any other name, including a case variant, is returned
// unchanged.
TEST(ColumnCaption, TitlesAndOwnName) {
    EXPECT_EQ(zel::ColumnCaption("name"), Sjis(u"状態"));
    EXPECT_EQ(zel::ColumnCaption("mailfrom"), Sjis(u"差出人"));
    EXPECT_EQ(zel::ColumnCaption("recipients"), Sjis(u"宛先"));
    EXPECT_EQ(zel::ColumnCaption("cc"), "Cc");
    EXPECT_EQ(zel::ColumnCaption("bcc"), "Bcc");
    EXPECT_EQ(zel::ColumnCaption("date"), Sjis(u"日付"));
    EXPECT_EQ(zel::ColumnCaption("subject"), Sjis(u"件名"));
    EXPECT_EQ(zel::ColumnCaption("priority"), Sjis(u"重要度"));
    EXPECT_EQ(zel::ColumnCaption("size"), Sjis(u"ｻｲｽﾞ"));
    EXPECT_EQ(zel::ColumnCaption("regdate"), Sjis(u"受信日"));
    EXPECT_EQ(zel::ColumnCaption("m_id"), "m_id");
    EXPECT_EQ(zel::ColumnCaption("Subject"), "Subject");  // exact names only
}

TEST(MailColumns, SubjectAndState) {
    // Fields and widths are "|"-separated lists paired by position. stateColumn is the index of
    // the name column.
    zel::MailColumns c = zel::BuildMailColumns("subject|name", "300|40");
    ASSERT_EQ(c.columns.size(), 2u);
    EXPECT_EQ(c.columns[0].field, "subject");
    EXPECT_EQ(c.columns[0].width, 300);
    EXPECT_EQ(c.columns[0].title, Sjis(u"件名"));
    EXPECT_EQ(c.columns[1].title, Sjis(u"状態"));
    EXPECT_EQ(c.columns[1].width, 40);
    EXPECT_EQ(c.stateColumn, 1);
}

TEST(MailColumns, PositionsInBothListsOnly) {
    // Three fields but two widths give two columns. date is dropped, and with no name column there
    // is no state column.
    zel::MailColumns c = zel::BuildMailColumns("subject|mailfrom|date", "100|50");
    ASSERT_EQ(c.columns.size(), 2u);
    EXPECT_FALSE(c.stateColumn.has_value());
    EXPECT_EQ(zel::BuildMailColumns("subject", "10|20|30").columns.size(), 1u);
    // Every column removed (both lines deleted): no columns, and no error.
    EXPECT_TRUE(zel::BuildMailColumns("", "").columns.empty());
}

TEST(MailColumns, WidthNotANumberIsAnError) {
    // A width that is not a number throws instead of yielding a column.
    EXPECT_THROW(zel::BuildMailColumns("subject|name", "300|x"), zel::ZelError);
}

TEST(SortOrder, Toggling) {
    // A fresh order sorts by date descending.
    zel::SortOrder s;
    EXPECT_EQ(s.field, "date");
    EXPECT_EQ(s.direction, -1);
    s.Toggle("date");
    EXPECT_EQ(s.direction, 1);
    s.Toggle("date");
    EXPECT_EQ(s.direction, -1);  // twice: back to the first direction
    s.Toggle("subject");
    EXPECT_EQ(s.field, "subject");
    EXPECT_EQ(s.direction, 1);
    s.Toggle("subject");
    EXPECT_EQ(s.direction, -1);
    s.Toggle("size");
    EXPECT_EQ(s.direction, 1);  // another field always starts ascending
}

// The texts are written as bytes; each must spell what its comment says.
TEST(BrowseTexts, Messages) {
    namespace t = zel::text;
    // Each text is compared byte for byte with its Shift_JIS spelling.
    EXPECT_EQ(std::string(t::kCannotDelete), Sjis(u"消せないﾌｫﾙﾀﾞ"));
    EXPECT_EQ(std::string(t::kFolderMoveLoop),
              Sjis(u"ﾌｫﾙﾀﾞをそれ自身かその下のﾌｫﾙﾀﾞの下へは移せません"));
    EXPECT_EQ(std::string(t::kFolderNameTooLong), Sjis(u"ﾌｫﾙﾀﾞ名が長すぎます"));
    // The folder name gets a fixed question suffix.
    EXPECT_EQ(t::DeleteQuestion(Sjis(u"仕事")), Sjis(u"仕事を削除?"));
    EXPECT_EQ(t::FilterErrorMessage("d_id=="), Sjis(u"ﾌｨﾙﾀ文ｴﾗｰ\nd_id=="));
    EXPECT_EQ(t::FolderStatus(5, 120), Sjis(u"d:5 120通"));
    EXPECT_EQ(t::RowStatus(5, "42", Sjis(u"件名")), Sjis(u"d:5 m:42 件名"));
    // Folder 0 leaves out the "d:" part but keeps the leading space before "m:".
    EXPECT_EQ(t::RowStatus(0, "42", "s"), " m:42 s");
    EXPECT_EQ(std::string(t::kFilterCaptionTail), Sjis(u"のﾌｨﾙﾀ条件"));
    EXPECT_EQ(std::string(t::kStateUnread), Sjis(u"未読"));
    EXPECT_EQ(std::string(t::kStateStar), Sjis(u"★"));
    EXPECT_EQ(std::string(t::kStateDoubleCircle), Sjis(u"◎"));
}

}  // namespace
