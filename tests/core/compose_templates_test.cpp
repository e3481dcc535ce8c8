// Template fields expanded against a store on the private MariaDB, the left-to-right
// replacement, and the boilerplate and signature settings.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/compose/boilerplate.h"
#include "core/compose/templates.h"
#include "core/settings/settings.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"
#include "store_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using zel::ExpandResult;
using zeltest::Sjis;

// Answers prompts from a table and keeps every prompt asked, in order.
struct Prompter {
    // Maps a prompt's text to the answer to type; a prompt missing from the table is answered with
    // "?".
    std::map<std::string, std::string> answers;
    // Every prompt passed to the function, in call order and with repeats kept, so a test can tell
    // a prompt asked once per text from one asked once per field.
    Lines asked;
    // The lambda captures this, so the Prompter must outlive the call that uses it; a temporary
    // such as Prompter{}.Fn() lasts until the end of the full expression that calls
    // ExpandTemplate.
    zel::PromptFn Fn() {
        return [this](const std::string& prompt) {
            asked.push_back(prompt);
            // count before at keeps the map unchanged, where operator[] would insert an empty
            // answer for an unknown prompt.
            return answers.count(prompt) ? answers.at(prompt) : "?";
        };
    }
};

// Fills mail and address with rows whose values look like template fields, so the cases can show
// that a value read from the store is not expanded again.
class Templates : public zeltest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // When the base fixture skipped the test there is no store to write to, so no rows go in.
        if (IsSkipped()) return;
        Mail(1, "<#subject from mail where m_id=1#>");  // a value that is its own field
        Mail(2, "<#=name#>");                           // a value that is a prompt field
        // SqlChar makes each name one literal, so the quote, the backslash and the field markers
        // are stored as typed; these four rows give the counts 1 for each exact name and 4 for a
        // pattern matching every row.
        for (const std::string& name : {std::string("Taro"), std::string("O'Brien"),
                                        std::string("a\\b"), std::string("<#1#>")})
            dm.ExecSql("insert into address (d_id,name) values (1," + zel::SqlChar(name) + ")");
    }
    // Every mail row gets d_id 1 and s_id 1; the two rows from SetUp make count(*) from mail give
    // 2.
    void Mail(long long id, const std::string& subject) {
        dm.ExecSql("insert into mail (m_id,d_id,s_id,subject) values (" + std::to_string(id) +
                   ",1,1," + zel::SqlChar(subject) + ")");
    }
};

TEST_F(Templates, FieldsAreExpandedPromptsFirst) {
    const std::string name = Sjis(u"名前");
    const std::string byName =
        "<#count(*) from address where name='<#=" + name + "#>'#>";  // a prompt inside
    // The result member defaults to Done, so only the unmatched-marker cases name it. For example,
    // the left-to-right case gives "2 21": count(*) over the two mail rows is 2, then b and a are
    // asked in the order they appear and answered 2 and 1.
    const struct {
        const char* what;
        std::string text;
        std::map<std::string, std::string> answers;
        std::string expanded;
        Lines asked;
        ExpandResult result = ExpandResult::Done;
    } cases[] = {
        {"a prompt twice in one text is asked once",
         "Dear <#=" + name + "#>, <#=" + name + "#>!",
         {{name, "Taro"}},
         "Dear Taro, Taro!",
         {name}},
        {"prompts are asked left to right, before any expression",
         "<#count(*) from mail#> <#=b#><#=a#>",
         {{"a", "1"}, {"b", "2"}},
         "2 21",
         {"b", "a"}},
        {"a bare expression is evaluated over state",
         "[<#1+1#>][<#name#>]",
         {},
         "[2][" + Sjis(u"既読") + "]",
         {}},
        {"an expression naming its table runs unchanged",
         "<#subject from mail where m_id=2#>",
         {},
         "<#=name#>",
         {}},
        {"no row gives nothing", "[<#subject from mail where m_id=99#>]", {}, "[]", {}},
        {"an end marker before the start marker does not end the field",
         "a#>b<#1+2#>c",
         {},
         "a#>b3c",
         {}},
        {"an expression field is replaced wherever it occurs", "<#3*3#>/<#3*3#>", {}, "9/9", {}},
        {"a start marker without an end keeps the fields before it",
         "<#=a#> <#1+1#> <#2+2",
         {{"a", "A"}},
         "A 2 <#2+2",
         {"a"},
         ExpandResult::UnmatchedMarker},
        {"an unmatched prompt stops before any expression",
         "<#1+1#> <#=a",
         {},
         "<#1+1#> <#=a",
         {},
         ExpandResult::UnmatchedMarker},
        // Typed answers are text: inside an expression one SQL text literal, outside it
        // never searched for fields.
        {"an answer is found as a name", byName, {{name, "Taro"}}, "1", {name}},
        {"an apostrophe stays in the name", byName, {{name, "O'Brien"}}, "1", {name}},
        {"a backslash stays in the name", byName, {{name, "a\\b"}}, "1", {name}},
        {"a field typed into an expression is a name", byName, {{name, "<#1#>"}}, "1", {name}},
        {"a condition typed into an expression is a name",
         byName,
         {{name, "x' or '1'='1"}},
         "0",
         {name}},
        {"an empty answer is the empty text", byName, {{name, ""}}, "0", {name}},
        {"an answer without quotes around it is one value",
         "<#count(*) from mail where m_id=<#=n#>#>",
         {{"n", "0 or 1=1"}},
         "0",
         {"n"}},
        {"an answer inside a longer string keeps the string's pattern",
         "<#count(*) from address where name like '%<#=n#>%'#>",
         {{"n", "'Bri"}},
         "1",
         {"n"}},
        {"an empty answer inside a pattern matches every row",
         "<#count(*) from address where name like '%<#=n#>%'#>",
         {{"n", ""}},
         "4",
         {"n"}},
        {"two answers in one string stay two texts",
         "<#concat('<#=a#>-<#=b#>''s')#>",
         {{"a", "x'"}, {"b", "\\"}},
         "x'-\\'s",
         {"a", "b"}},
        {"a backslash just before an answer stays a backslash",
         "<#concat('a\\<#=b#>')#>",
         {{"b", "'"}},
         "a\\'",
         {"b"}},
        {"an answer in double quotes",
         "<#count(*) from address where name=\"<#=n#>\"#>",
         {{"n", "O'Brien"}},
         "1",
         {"n"}},
        {"a string ending in a double-byte character closes before the answer",
         "<#concat('" + Sjis(u"表") + "',<#=a#>)#>",
         {{"a", "x"}},
         Sjis(u"表") + "x",
         {"a"}},
        {"an answer that holds from still gets the added table",
         "<#concat(name,'<#=w#>')#>",
         {{"w", "from"}},
         Sjis(u"既読") + "from",
         {"w"}},
        {"a field typed outside an expression stays text",
         "<#=a#> <#=b#>",
         {{"a", "<#1+1#>"}, {"b", "<#=a#>"}},
         "<#1+1#> <#=a#>",
         {"a", "b"}},
        {"an end marker typed as an answer closes no field",
         "<#1+<#=a#>",
         {{"a", "1#>"}},
         "<#1+1#>",
         {"a"},
         ExpandResult::UnmatchedMarker},
        {"an expression's value that is its own field stays text",
         "<#subject from mail where m_id=1#>!",
         {},
         "<#subject from mail where m_id=1#>!",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Prompter for each case, so asked holds only that case's prompts.
        Prompter prompter{c.answers, {}};
        std::string text = c.text;
        // Catching here records a store error as a failure of this case alone, and the text and
        // prompts are still checked below, showing how far expansion got.
        try {
            EXPECT_EQ(zel::ExpandTemplate(dm, text, prompter.Fn()), c.result);
        } catch (const zel::ZelError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(text, c.expanded);
        EXPECT_EQ(prompter.asked, c.asked);
    }
}

// One Prompter serves two ExpandTemplate calls, and asked ends with "who" twice: repeats are
// merged within one text only, not across the subject and the body.
TEST_F(Templates, APromptInSubjectAndBodyIsAskedOncePerText) {
    Prompter prompter{{{"who", "Hanako"}}, {}};
    std::string subject = "To <#=who#>";
    std::string body = "Dear <#=who#>,\r\n<#=who#>";
    EXPECT_EQ(zel::ExpandTemplate(dm, subject, prompter.Fn()), ExpandResult::Done);
    EXPECT_EQ(zel::ExpandTemplate(dm, body, prompter.Fn()), ExpandResult::Done);
    EXPECT_EQ(subject, "To Hanako");
    EXPECT_EQ(body, "Dear Hanako,\r\nHanako");
    EXPECT_EQ(prompter.asked, (Lines{"who", "who"}));
}

// Each text must throw a ZelError carrying a non-empty message; "a <#no_such_column#> <#1+1#>"
// shows that a failure in a middle field throws rather than leaving a partly expanded text.
TEST_F(Templates, AnExpressionTheStoreRejectsThrowsItsError) {
    // A bare mailfrom names no table, yet holds "from": nothing is added and the column is
    // unknown.
    for (const char* text : {"<#mailfrom#>", "a <#no_such_column#> <#1+1#>", "<#select#>"}) {
        SCOPED_TRACE(text);
        // A copy, because ExpandTemplate writes into the string it is given.
        std::string expanded = text;
        try {
            zel::ExpandTemplate(dm, expanded, Prompter{}.Fn());
            ADD_FAILURE() << "no error";
        } catch (const zel::ZelError& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
        // The scratch query was released: the next statement runs.
        EXPECT_EQ(zeltest::Scalar(dm, "select 7"), "7");
    }
}

// Once disconnected, even a constant field such as <#1#> throws, because every expression is sent
// to the store.
TEST_F(Templates, WithoutAConnectionAnExpressionThrows) {
    dm.Disconnect();
    std::string text = "<#1#>";
    EXPECT_THROW(zel::ExpandTemplate(dm, text, Prompter{}.Fn()), zel::ZelError);
}

// A template the user did not write: its statements are shown before any runs, and only
// those shown ever run.
TEST_F(Templates, ForeignStatementsRunOnlyOnceConfirmed) {
    // One prompt, one bare expression and a count field that appears twice.
    const std::string text =
        "Hi <#=who#>, <#count(*) from address#> <#1+1#> <#count(*) from address#>";
    // Each distinct statement is shown once, in order of first appearance, with " from state"
    // added to the bare one; prompts are not statements and are not listed.
    const Lines shown = {"select count(*) from address", "select 1+1 from state"};
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Prompter prompter{{{"who", "Hanako"}}, {}};
        std::vector<Lines> asked;
        // Keeps each list it is shown and answers with the current ok.
        const zel::ConfirmFn confirm = [&](const Lines& statements) {
            asked.push_back(statements);
            return ok;
        };
        std::string expanded = text;
        EXPECT_EQ(zel::ExpandTemplate(dm, expanded, prompter.Fn(), confirm),
                  ok ? ExpandResult::Done : ExpandResult::Declined);
        EXPECT_EQ(asked, (std::vector<Lines>{shown}));
        // Prompts are filled in even on Cancel; only the expression fields stay. On OK the count
        // is 4 from SetUp's four address rows, and 1+1 gives 2.
        EXPECT_EQ(expanded,
                  ok ? "Hi Hanako, 4 2 4"
                     : "Hi Hanako, <#count(*) from address#> <#1+1#> <#count(*) from address#>");
    }

    // Cancel: a statement that would fail is never sent.
    std::string failing = "<#no_such_column#>";
    // No exception is expected here, unlike the rejected-expression test: Declined comes back
    // before the statement reaches the store.
    EXPECT_EQ(zel::ExpandTemplate(dm, failing, Prompter{}.Fn(), [](const Lines&) { return false; }),
              ExpandResult::Declined);
    EXPECT_EQ(failing, "<#no_such_column#>");

    // A field that only comes about as values go in was not shown: it does not run.
    std::string grown = "<#1#> <#2+<#1#>#>";
    Lines seen;
    EXPECT_EQ(zel::ExpandTemplate(dm, grown, Prompter{}.Fn(),
                                  [&](const Lines& statements) {
                                      seen = statements;
                                      return true;
                                  }),
              ExpandResult::Declined);
    EXPECT_EQ(seen, (Lines{"select 1 from state", "select 2+<#1 from state"}));
    // Replacing <#1#> everywhere turns "<#2+<#1#>#>" into "<#2+1#>", a field that was never shown,
    // so it stays as text and the result is Declined.
    EXPECT_EQ(grown, "1 <#2+1#>");

    // Nothing to run, nothing to ask.
    std::string plain = "Dear <#=who#>";
    bool called = false;
    // The assignment yields true, so the lambda both records the call and answers OK.
    EXPECT_EQ(zel::ExpandTemplate(dm, plain, Prompter{}.Fn(),
                                  [&](const Lines&) { return called = true; }),
              ExpandResult::Done);
    // With no expression fields, confirm is never called; "who" is still asked and gets the
    // Prompter's "?".
    EXPECT_FALSE(called);
}

TEST(WrittenInEditor, OnlyTheEditorsHeaderForm) {
    // EditorHeader marks even an empty header in a form WrittenInEditor recognises, and a header
    // that already ends in CRLF passes through unchanged.
    EXPECT_TRUE(zel::WrittenInEditor(zel::EditorHeader("")));
    EXPECT_TRUE(zel::WrittenInEditor(zel::EditorHeader("In-Reply-To: <a@b>\r\n")));
    EXPECT_EQ(zel::EditorHeader("In-Reply-To: <a@b>\r\n"), "In-Reply-To: <a@b>\r\n");
    // A received header: its lines joined, never ending with a line break.
    EXPECT_FALSE(zel::WrittenInEditor("From: a@b\r\nSubject: x"));
    // A header ending in a bare CR does not count as the editor's form either.
    EXPECT_FALSE(zel::WrittenInEditor("References: <a@b>\r"));
    // A row stored before the editor marked its headers.
    EXPECT_FALSE(zel::WrittenInEditor(""));
}

// The text after "select " is checked for "from" in any letter case and as a plain substring, so
// "mailfrom" gets no table added.
TEST(ExpressionStatement, AddsStateOnlyWithoutFrom) {
    const struct {
        const char* expression;
        const char* statement;
    } cases[] = {
        {"1+1", "select 1+1 from state"},
        {"count(*) from mail", "select count(*) from mail"},
        {"count(*) FROM mail", "select count(*) FROM mail"},
        {"mailfrom", "select mailfrom"},
    };
    for (const auto& c : cases) EXPECT_EQ(zel::ExpressionStatement(c.expression), c.statement);
}

// After each replacement the search resumes past the inserted text: "[a]" holds "a" yet is not
// replaced again, and "aaa" becomes "aa" because the last "a" alone no longer matches. An empty
// find text replaces nothing and returns false.
TEST(ReplaceAllOccurrences, GoesOnAfterEachReplacement) {
    const struct {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
        bool replaced;
    } cases[] = {
        {"a-b-a", "a", "[a]", "[a]-b-[a]", true},  // the replacement holds the find text
        {"aaa", "aa", "a", "aa", true},            // "aa" left after the first is not re-read
        {"<#x#><#x#>", "<#x#>", "", "", true},    {"abc", "z", "y", "abc", false},
        {"abc", "", "y", "abc", false},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(zel::ReplaceAllOccurrences(text, c.find, c.replacement), c.replaced) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

// --- boilerplate and signatures ---

zel::Settings WithLines(const Lines& lines) {
    // Settings holding exactly these lines, with no account completion or other processing.
    zel::Settings s;
    s.Lines() = lines;
    return s;
}

TEST(Boilerplate, ItemsInFileOrderWithTheirFirstPieceAsCaption) {
    // Only "KeyAlt" plus a single letter or digit counts, with the prefix matched in any case and
    // the letter uppercased ("keyaltd" gives 'D'). "KeyAltAB", "KeyAlt", "KeyAlt?" and "NoKeyAltE"
    // are skipped, and "Sign0=KeyAltQ=no" is a Sign0 key.
    const zel::Settings s = WithLines({
        "Caption=zel",
        "KeyAltB=first|second",
        "Sign0=KeyAltQ=no",
        "KeyAltA=one",
        "keyaltd=lower",
        "KeyAlt1=digit|x",
        "KeyAltC=|second",
        "KeyAltAB=two letters",
        "KeyAlt=no letter",
        "KeyAlt?=punct",
        "NoKeyAltE=other",
    });
    const auto items = zel::BoilerplateItems(s);
    std::vector<std::pair<char, std::string>> got;
    // The caption is the text before the first "|", which is empty for "|second".
    for (const auto& item : items) got.emplace_back(item.letter, item.caption);
    EXPECT_EQ(got, (std::vector<std::pair<char, std::string>>{
                       {'B', "first"}, {'A', "one"}, {'D', "lower"}, {'1', "digit"}, {'C', ""}}));

    EXPECT_EQ(zel::BoilerplateText(s, 'B'), "first\r\nsecond");
    EXPECT_EQ(zel::BoilerplateText(s, 'A'), "one");
    // Pieces are joined with CRLF, so an empty first piece gives a leading line break; a letter
    // with no line gives "" and no lines.
    EXPECT_EQ(zel::BoilerplateText(s, 'C'), "\r\nsecond");
    EXPECT_EQ(zel::BoilerplateText(s, 'Z'), "");
    EXPECT_EQ(zel::BoilerplateLines(s, 'C'), (Lines{"", "second"}));
    EXPECT_EQ(zel::BoilerplateLines(s, 'Z'), Lines{});
}

// An existing letter is rewritten where it stands, with its lines joined by "|" (an empty line
// becomes "||"). A new letter is appended at the end, and no lines or a single empty line removes
// the key; removing an absent letter changes nothing.
TEST(Boilerplate, SetChangesInPlaceAppendsOrRemoves) {
    const Lines start{"KeyAltA=old", "Caption=zel", "KeyAltB=b"};
    const struct {
        const char* what;
        char letter;
        Lines lines;
        Lines result;
    } cases[] = {
        {"in place", 'A', {"x", "", "y"}, {"KeyAltA=x||y", "Caption=zel", "KeyAltB=b"}},
        {"appended", 'Z', {"z"}, {"KeyAltA=old", "Caption=zel", "KeyAltB=b", "KeyAltZ=z"}},
        {"removed by no lines", 'A', {}, {"Caption=zel", "KeyAltB=b"}},
        {"removed by one empty line", 'B', {""}, {"KeyAltA=old", "Caption=zel"}},
        {"nothing to remove", 'Q', {}, start},
    };
    for (const auto& c : cases) {
        zel::Settings s = WithLines(start);
        zel::SetBoilerplate(s, c.letter, c.lines);
        EXPECT_EQ(s.Lines(), c.result) << c.what;
    }
    // A removed letter leaves the menu.
    zel::Settings s = WithLines(start);
    zel::SetBoilerplate(s, 'A', {});
    // ASSERT rather than EXPECT, so the [0] below never indexes an empty list.
    ASSERT_EQ(zel::BoilerplateItems(s).size(), 1u);
    EXPECT_EQ(zel::BoilerplateItems(s)[0].letter, 'B');
}

TEST(Signature, LinesInFileOrderAppendedAsNewLastLines) {
    // "Sign" keys are read in file order, with the prefix in any case ("sign2"), and an empty
    // value is kept as an empty line; Div0 is not taken even though its value holds "Sign".
    const zel::Settings s =
        WithLines({"Sign0=--", "Div0=subject like '%Sign%' >> 3", "Sign1=", "sign2=Taro"});
    EXPECT_EQ(zel::SignatureLines(s), (Lines{"--", "", "Taro"}));

    // A CRLF goes between the body and the signature unless the body is empty or already ends in
    // CRLF; an empty signature leaves the body as it is.
    const struct {
        const char* body;
        Lines lines;
        const char* result;
    } cases[] = {
        {"Hello", {"--", "", "Taro"}, "Hello\r\n--\r\n\r\nTaro"},
        {"Hello\r\n", {"--"}, "Hello\r\n--"},
        {"", {"--", "Taro"}, "--\r\nTaro"},
        {"Hello", {}, "Hello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zel::AppendSignature(c.body, c.lines), c.result) << c.body;
}

}  // namespace
