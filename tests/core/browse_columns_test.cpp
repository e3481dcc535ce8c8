// The column editor's list without a screen: the offer of the mail list, the editing steps
// and the ColMail / ColMailSize texts they give, columns the offer does not know, and the
// unbound columns of a list that was never connected.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/browse/column_edit.h"
#include "core/browse/mail_columns.h"

namespace {

using zeltest::Sjis;

std::vector<zel::MailColumn> Bound(const std::vector<std::pair<std::string, int>>& columns) {
    std::vector<zel::MailColumn> out;
    for (const auto& [field, width] : columns)
        out.push_back({field, width, zel::ColumnCaption(field)});
    return out;
}

// The offer's positions, as CmbCol lists them.
enum Offer { kState, kFrom, kTo, kCc, kBcc, kDate, kSubject, kPriority, kSize, kRegdate };

TEST(MailColumnChoices, TitlesAndWidthsInOrder) {
    const zel::ColumnListEdit edit(zel::MailColumnChoices(), {});
    const std::vector<std::string> expected = {
        Sjis(u"状態"), Sjis(u"差出人"), Sjis(u"宛先"),   "Cc",          "Bcc",
        Sjis(u"日付"), Sjis(u"件名"),   Sjis(u"重要度"), Sjis(u"ｻｲｽﾞ"), Sjis(u"受信日")};
    EXPECT_EQ(edit.ChoiceTitles(), expected);
    std::vector<int> widths;
    for (const zel::ColumnChoice& c : zel::MailColumnChoices()) widths.push_back(c.width);
    EXPECT_EQ(widths, (std::vector<int>{30, 132, 132, 132, 132, 112, 354, 30, 38, 112}));
}

// One step of the dialog: which button, its argument (the CmbCol choice for Add, the
// selected row for the others) and the row selected afterwards.
enum class Op { Add, Up, Down, Remove };
struct Step {
    Op op;
    int arg;
    int selectedAfter;
};

struct EditCase {
    const char* name;
    std::vector<zel::MailColumn> start;
    std::vector<Step> steps;
    std::string colMail, colMailSize;
};

class ColumnListEditing : public testing::TestWithParam<EditCase> {};

TEST_P(ColumnListEditing, GivesTheSettingTexts) {
    const EditCase& c = GetParam();
    zel::ColumnListEdit edit(zel::MailColumnChoices(), c.start);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        int after = -2;
        switch (s.op) {
            case Op::Add:
                after = edit.Add(s.arg, 0);
                break;
            case Op::Up:
                after = edit.MoveUp(s.arg);
                break;
            case Op::Down:
                after = edit.MoveDown(s.arg);
                break;
            case Op::Remove:
                after = edit.Remove(s.arg);
                break;
        }
        EXPECT_EQ(after, s.selectedAfter) << "step " << i;
    }
    const zel::ColumnLists lists = edit.Lists();
    EXPECT_EQ(lists.fields, c.colMail);
    EXPECT_EQ(lists.widths, c.colMailSize);
}

const auto kDefaults =
    Bound({{"subject", 354}, {"mailfrom", 186}, {"date", 112}, {"size", 55}, {"name", 30}});

INSTANTIATE_TEST_SUITE_P(
    Steps, ColumnListEditing,
    testing::Values(
        // Every offered column takes the offer's width, whatever it was dragged to.
        EditCase{
            "unchanged", kDefaults, {}, "subject|mailfrom|date|size|name", "354|132|112|38|30"},
        EditCase{
            "emptiedThenSubjectAndFrom",
            Bound({{"subject", 354}, {"name", 30}}),
            {{Op::Remove, 0, -1}, {Op::Remove, 0, -1}, {Op::Add, kSubject, 0}, {Op::Add, kFrom, 0}},
            "subject|mailfrom",
            "354|132"},
        EditCase{"everyColumnRemoved",
                 kDefaults,
                 {{Op::Remove, 4, -1},
                  {Op::Remove, 0, -1},
                  {Op::Remove, 0, -1},
                  {Op::Remove, 1, -1},
                  {Op::Remove, 0, -1}},
                 "",
                 ""},
        EditCase{"upAndDownSwapWithTheNeighbour",
                 kDefaults,
                 {{Op::Up, 2, 1}, {Op::Down, 3, 4}, {Op::Up, 1, 0}},
                 "date|subject|mailfrom|name|size",
                 "112|354|132|30|38"},
        // Up on the first and down on the last row, and every button without a selection
        // or choice, change nothing and keep the selection.
        EditCase{"edgesAndNothingSelected",
                 kDefaults,
                 {{Op::Up, 0, 0},
                  {Op::Down, 4, 4},
                  {Op::Up, -1, -1},
                  {Op::Down, -1, -1},
                  {Op::Remove, -1, -1},
                  {Op::Remove, 5, 5},
                  {Op::Add, -1, 0},
                  {Op::Add, 10, 0}},
                 "subject|mailfrom|date|size|name",
                 "354|132|112|38|30"},
        EditCase{"aColumnTwiceAndTheRestOfTheOffer",
                 {},
                 {{Op::Add, kSubject, 0},
                  {Op::Add, kSubject, 0},
                  {Op::Add, kTo, 0},
                  {Op::Add, kCc, 0},
                  {Op::Add, kBcc, 0},
                  {Op::Add, kPriority, 0},
                  {Op::Add, kRegdate, 0},
                  {Op::Add, kState, 0},
                  {Op::Add, kDate, 0},
                  {Op::Add, kSize, 0}},
                 "subject|subject|recipients|cc|bcc|priority|regdate|name|date|size",
                 "354|354|132|132|132|30|112|30|112|38"},
        // Fields the offer does not hold (written into zel.ini by hand, the case of a name
        // counts) keep their name and their current width; an unknown width becomes 64.
        EditCase{"unknownFieldsKeepNameAndWidth",
                 Bound({{"m_id", 77}, {"Subject", 90}, {"", 20}, {"header", 0}}),
                 {{Op::Down, 0, 1}},
                 "Subject|m_id||header",
                 "90|77|20|64"},
        EditCase{"unknownFieldMovedAndRemoved",
                 Bound({{"m_id", 77}, {"subject", 300}, {"d_id", 44}}),
                 {{Op::Remove, 1, -1}, {Op::Up, 1, 0}},
                 "d_id|m_id",
                 "44|77"}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(ColumnListEdit, TitlesShowUnknownFieldsUnderTheirOwnName) {
    const zel::ColumnListEdit edit(zel::MailColumnChoices(),
                                   Bound({{"subject", 354}, {"m_id", 77}, {"name", 30}}));
    EXPECT_EQ(edit.Titles(), (std::vector<std::string>{Sjis(u"件名"), "m_id", Sjis(u"状態")}));
    EXPECT_EQ(edit.Count(), 3);
}

// The list before the first connection has columns bound to no field: each stands for the
// offered column whose title it carries, so OK binds the list instead of writing "||||".
TEST(ColumnListEdit, UnboundColumnsTakeTheFieldOfTheirTitle) {
    std::vector<zel::MailColumn> unbound;
    for (const char* field : {"subject", "mailfrom", "date", "size", "name"})
        unbound.push_back({"", 50, zel::ColumnCaption(field)});
    unbound.push_back({"", 50, "???"});  // no such title: stays nameless
    const zel::ColumnListEdit edit(zel::MailColumnChoices(), unbound);
    EXPECT_EQ(edit.Titles().front(), Sjis(u"件名"));
    const zel::ColumnLists lists = edit.Lists();
    EXPECT_EQ(lists.fields, "subject|mailfrom|date|size|name|");
    EXPECT_EQ(lists.widths, "354|132|112|38|30|50");
}

// What OK writes builds the same columns again.
TEST(ColumnListEdit, ListsBuildTheColumnsTheyDescribe) {
    zel::ColumnListEdit edit(zel::MailColumnChoices(),
                             Bound({{"m_id", 77}, {"name", 30}, {"subject", 200}}));
    edit.MoveUp(2);
    const zel::ColumnLists lists = edit.Lists();
    const zel::MailColumns built = zel::BuildMailColumns(lists.fields, lists.widths);
    ASSERT_EQ(built.columns.size(), 3u);
    EXPECT_EQ(built.columns[1].field, "subject");
    EXPECT_EQ(built.columns[1].width, 354);
    EXPECT_EQ(built.columns[1].title, Sjis(u"件名"));
    EXPECT_EQ(built.stateColumn, 2);
}

}  // namespace
