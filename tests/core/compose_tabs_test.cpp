// The editor's tab rules: new-tab numbering, the 16-byte caption, the view state text, the
// body buffers, reordering and the attachment list.

#include <gtest/gtest.h>

#include "../support/test_text.h"
#include "core/compose/editor_tabs.h"

namespace {

using namespace zel::compose;
using Captions = std::vector<std::string>;
using zeltest::Sjis;

// The numbering counts on from the last tab in order whose caption is "New" followed only by
// digits, so "Newsletter", "New 5" and "New2x" are skipped; with {"New3", "New1"} the last such
// tab is New1, giving New2, and with none the count starts at New0.
TEST(NewTabCaption, CountsOnFromTheLastNumberedNewTab) {
    const struct {
        Captions captions;
        std::string expected;
    } cases[] = {
        {{}, "New0"},
        {{"New0"}, "New1"},
        {{"New3", "New1"}, "New2"},  // the last numbered tab in tab order wins
        {{"New3", "Newsletter"}, "New4"},
        {{"New", "New2x", "New 5", "news"}, "New0"},
        {{"Re: hello", "New9", "x"}, "New10"},
    };
    for (const auto& c : cases) EXPECT_EQ(NewTabCaption(c.captions), c.expected);
}

// The cut stops at the last whole character within 16 bytes; eight two-byte characters fill
// exactly 16, so the trailing "z" goes, and 17 one-byte katakana lose only the last.
TEST(SubjectCaption, KeepsSixteenBytesAndNeverHalfACharacter) {
    const std::string kanji = Sjis(u"漢");  // two bytes
    const struct {
        std::string subject, expected;
    } cases[] = {
        {"", ""},
        {"short", "short"},
        {"0123456789abcdefXYZ", "0123456789abcdef"},
        // Seven two-byte characters and "a" give 15 bytes; the eighth would end at byte 17.
        {"a" + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji,
         "a" + kanji + kanji + kanji + kanji + kanji + kanji + kanji},
        {kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + "z",
         kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji},
        // Half-width katakana are one byte each.
        {Sjis(u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁ"), Sjis(u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀ")},
    };
    for (const auto& c : cases) EXPECT_EQ(SubjectCaption(c.subject), c.expected) << c.subject;
}

// Three fields, each right-aligned in seven places, are joined with no separator; a 7-digit value
// fills its field exactly, so the round trip still holds.
TEST(ViewState, FormatsAndReadsSevenPlacesEach) {
    EXPECT_EQ(FormatViewState({12, 3, 456}), "     12      3    456");
    EXPECT_EQ(FormatViewState({}), "      0      0      0");
    EXPECT_EQ(ParseViewState("     12      3    456"), (ViewState{12, 3, 456}));
    EXPECT_EQ(ParseViewState(kNewViewState), ViewState{});
    EXPECT_EQ(ParseViewState(""), ViewState{});
    // A field that is not a number, or is missing at the end, reads as zero while the other fields
    // keep their values.
    EXPECT_EQ(ParseViewState("    abc      5"), (ViewState{0, 5, 0}));
    const ViewState big{1234567, 0, 9999999};
    EXPECT_EQ(ParseViewState(FormatViewState(big)), big);
}

// Take hands out the lowest free index with an empty body, so the index freed at position 0 is
// reused before the untouched ones above 1.
TEST(BodyBuffers, TakesTheFirstFreeAndRunsOutAtSixtyFour) {
    BodyBuffers buffers;
    EXPECT_EQ(buffers.FreeCount(), kMaxTabs);
    EXPECT_EQ(buffers.Take(), 0);
    EXPECT_EQ(buffers[0], "");
    EXPECT_EQ(buffers.Take(), 1);
    buffers[1] = "|";  // a body of exactly "|" reads as free, as the buffers were designed
    EXPECT_TRUE(buffers.IsFree(1));
    buffers[1] = "x";
    buffers.Free(0);
    EXPECT_EQ(buffers.Take(), 0);
    // Once every index below kMaxTabs is taken, Take returns nullopt.
    for (int i = 2; i < kMaxTabs; ++i) EXPECT_EQ(buffers.Take(), i);
    EXPECT_EQ(buffers.Take(), std::nullopt);
}

// Move takes the record out at from and inserts it at to, so the records in between shift one
// place toward the gap; from equal to to leaves the order as it was.
TEST(TabList, MovesARecordAndShiftsTheOthers) {
    const auto list = [](const Captions& captions) {
        TabList tabs;
        for (const std::string& c : captions) {
            DraftTab t;
            t.caption = c;
            tabs.Append(t);
        }
        return tabs;
    };
    const struct {
        int from, to;
        Captions expected;
    } cases[] = {
        {0, 3, {"b", "c", "d", "a"}},
        {3, 0, {"d", "a", "b", "c"}},
        {1, 2, {"a", "c", "b", "d"}},
        {2, 2, {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        // Each case builds a new list, because Move changes the list in place.
        TabList tabs = list({"a", "b", "c", "d"});
        tabs.Move(c.from, c.to);
        EXPECT_EQ(tabs.Captions(), c.expected) << c.from << "->" << c.to;
    }
    TabList tabs = list({"a", "b", "c"});
    tabs.Remove(1);
    EXPECT_EQ(tabs.Captions(), (Captions{"a", "c"}));
}

TEST(AttachmentList, RemovesShowsAndNames) {
    // Names holding "|" and "," are paths like any other.
    const std::vector<std::string> three = {"/tmp/a/x|.netrc", "/tmp/b/a,b.txt", "/tmp/c.pdf"};
    struct Case {
        int position;
        std::vector<std::string> left;
    } cases[] = {
        {1, {"/tmp/a/x|.netrc", "/tmp/c.pdf"}},
        {0, {"/tmp/b/a,b.txt", "/tmp/c.pdf"}},
        {2, {"/tmp/a/x|.netrc", "/tmp/b/a,b.txt"}},
        {3, three},
        {-1, three},
    };
    // Positions outside the list, such as 3 or -1, leave the paths unchanged.
    for (const Case& c : cases) {
        std::vector<std::string> paths = three;
        RemoveAttachment(paths, c.position);
        EXPECT_EQ(paths, c.left) << c.position;
    }
    // The list text joins paths with "|" as they are, and the name is the text after the last "/",
    // or the whole path when there is none.
    EXPECT_EQ(AttachmentListText(three), "/tmp/a/x|.netrc|/tmp/b/a,b.txt|/tmp/c.pdf");
    EXPECT_EQ(AttachmentListText({}), "");
    EXPECT_EQ(AttachmentName("/tmp/a/x|.netrc"), "x|.netrc");
    EXPECT_EQ(AttachmentName("plain"), "plain");
}

}  // namespace
