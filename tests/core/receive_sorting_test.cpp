// Sorting rules and stored attachments against a fresh store on the private MariaDB. Each
// test inserts the few mail rows it needs; attachments get their raw files in a temporary
// TenpDir and are written out into a temporary TempDir.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/qtext.h"
#include "core/receive/attachments.h"
#include "core/receive/sorting.h"
#include "core/settings/settings.h"
#include "core/store/sqltext.h"
#include "core/texts.h"
#include "store_fixture.h"

namespace {

using zeltest::Sjis;

// --- rule text ---

TEST(SortingRuleText, ConditionTargetAndKind) {
    struct Case {
        const char* value;
        bool isRule;
        const char* condition;
        const char* target;
        bool popup;
        std::optional<int> folder;
    };
    // Per these cases, the condition is the text before the first ">>" and the target is
    // everything after it, both trimmed. So "x >> 5 >> 6" gives "x" and "5 >> 6". A target
    // starting with lower-case "pop" ("pop", "popup window") is a pop-up. FolderTarget accepts
    // only a whole number, so "5x" and "5 >> 6" give no folder. A value without ">>", including
    // the empty one, is no rule.
    const Case cases[] = {
        {"subject like '%a%' >> 5", true, "subject like '%a%'", "5", false, 5},
        {"  \t>> pop", true, "", "pop", true, std::nullopt},
        {"x >> popup window", true, "x", "popup window", true, std::nullopt},
        {"x >>  12 ", true, "x", "12", false, 12},  // blanks around the target are dropped
        {"x>>5", true, "x", "5", false, 5},         // no blank after ">>"
        {"x >>8", true, "x", "8", false, 8},
        {"x>>pop", true, "x", "pop", true, std::nullopt},
        {"x >>", true, "x", "", false, std::nullopt},
        {"x >> 5 >> 6", true, "x", "5 >> 6", false, std::nullopt},
        {"x >> 5x", true, "x", "5x", false, std::nullopt},
        {"x >> POP", true, "x", "POP", false, std::nullopt},  // "pop" in lower case only
        {"subject like '%a%' > 5", false, "", "", false, std::nullopt},
        {"", false, "", "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The first argument becomes the rule's name and the second is the value after "=". A
        // failing ASSERT_EQ ends the whole test, so SCOPED_TRACE names the value that stopped it.
        const auto rule = zel::ParseSortingRule("Div0", c.value);
        ASSERT_EQ(rule.has_value(), c.isRule);
        if (!rule) continue;
        EXPECT_EQ(rule->condition, c.condition);
        EXPECT_EQ(rule->target, c.target);
        EXPECT_EQ(rule->popup, c.popup);
        // A pop-up target has no folder number to check, so only folder rules compare
        // FolderTarget.
        if (!c.popup) {
            EXPECT_EQ(zel::FolderTarget(rule->target), c.folder);
        }
    }
}

TEST(SortingRuleText, OnlyLinesNamedDivExactlyInFileOrder) {
    // Only "Div5", "Divide" and "Div0" survive. "div1" differs in case, "Sign0=Div0=..." has the
    // key "Sign0", and "Div2" has no ">>". The result follows line order, not the number in the
    // name, so Div5 comes before Div0.
    zel::Settings s;
    s.Lines() = {"Div5=a >> 1",   "Sign0=Div0=b >> 2", "div1=c >> 3",
                 "Divide=d >> 4", "Div2=no rule here", "Div0=e >> pop"};
    std::vector<std::string> seen;
    for (const zel::SortingRule& r : zel::SortingRules(s))
        seen.push_back(r.name + ":" + r.condition);
    EXPECT_EQ(seen, (std::vector<std::string>{"Div5:a", "Divide:d", "Div0:e"}));
}

// --- rules applied to stored messages ---

class SortingDb : public zeltest::StoreTest {
  protected:
    // Puts the row in folder d_id 1 with s_id 1; SqlChar turns from and subject into SQL literals,
    // so Shift_JIS subjects pass through unchanged.
    void Mail(long long id, const std::string& from, const std::string& subject) {
        dm.ExecSql("insert into mail (m_id,d_id,s_id,mailfrom,subject) values (" +
                   std::to_string(id) + ",1,1," + zel::SqlChar(from) + "," + zel::SqlChar(subject) +
                   ")");
    }
    // Reads the stored d_id back so tests check the move in the database, not only the returned
    // outcome; stoll throws if the query gives no number.
    long long FolderOf(long long id) {
        return std::stoll(
            zeltest::Scalar(dm, "select d_id from mail where m_id=" + std::to_string(id)));
    }
    // Rules are named Div0, Div1, ... in vector order, so a failure's rule name is "Div" plus its
    // index. The "DBName=x" line is present in every Settings that Apply builds.
    zel::SortingOutcome Apply(long long id, const std::vector<std::string>& rules) {
        zel::Settings s;
        s.Lines() = {"DBName=x"};
        for (std::size_t n = 0; n < rules.size(); ++n)
            s.Lines().push_back("Div" + std::to_string(n) + "=" + rules[n]);
        return zel::ApplySortingRules(dm, s, id);
    }
};

TEST_F(SortingDb, FirstMatchingFolderRuleDecides) {
    Mail(1, "alice@example.jp", "both");
    Mail(2, "bob@example.jp", "second only");
    Mail(3, "carol@other.jp", "none");
    // Message 1 matches both rules and goes to 6, the first match. Message 2 matches only the
    // second and goes to 7. Message 3 matches none, so folder is nullopt, no failure is recorded
    // and its d_id stays 1.
    const std::vector<std::string> rules = {"mailfrom like '%alice%' >> 6",
                                            "mailfrom like '%example%' >> 7"};
    EXPECT_EQ(Apply(1, rules).folder, 6);
    EXPECT_EQ(Apply(2, rules).folder, 7);
    const zel::SortingOutcome none = Apply(3, rules);
    EXPECT_EQ(none.folder, std::nullopt);
    EXPECT_TRUE(none.failures.empty());
    EXPECT_EQ(FolderOf(1), 6);
    EXPECT_EQ(FolderOf(2), 7);
    EXPECT_EQ(FolderOf(3), 1);
}

TEST_F(SortingDb, EmptyConditionTakesEveryMessageAndEndsTheWalk) {
    Mail(1, "alice@example.jp", "moved first");
    Mail(2, "bob@example.jp", "caught by the empty condition");
    // " >> 3" has an empty condition and matches every message. Message 1 stops at folder 6 before
    // reaching it, and message 2 stops at 3, so the pop-up and the invalid SQL after it are never
    // tried.
    const std::vector<std::string> rules = {"mailfrom like '%alice%' >> 6", " >> 3", ">> pop",
                                            "not valid sql ( >> 8"};
    const zel::SortingOutcome first = Apply(1, rules);
    const zel::SortingOutcome second = Apply(2, rules);
    EXPECT_EQ(first.folder, 6);
    EXPECT_EQ(second.folder, 3);
    // The rules after the empty condition never run: no pop-up, no failure.
    EXPECT_TRUE(second.popupSubjects.empty());
    EXPECT_TRUE(second.failures.empty());
    EXPECT_EQ(FolderOf(2), 3);
}

TEST_F(SortingDb, PopupRuleBeforeAFolderRuleAnnouncesAndAfterItDoesNot) {
    const std::string subject = Sjis(u"会議のお知らせ");
    Mail(1, "alice@example.jp", subject);
    Mail(2, "alice@example.jp", subject);
    // The pop-up rule collects the stored subject bytes and the walk goes on to the folder rule.
    // With the folder rule first, the walk ends before the pop-up rule is reached.
    const zel::SortingOutcome before =
        Apply(1, {"mailfrom like '%alice%' >> pop", "mailfrom like '%alice%' >> 6"});
    EXPECT_EQ(before.popupSubjects, std::vector<std::string>{subject});
    EXPECT_EQ(before.folder, 6);
    const zel::SortingOutcome after =
        Apply(2, {"mailfrom like '%alice%' >> 6", "mailfrom like '%alice%' >> pop"});
    EXPECT_TRUE(after.popupSubjects.empty());
    EXPECT_EQ(after.folder, 6);
    EXPECT_EQ(FolderOf(2), 6);
}

TEST_F(SortingDb, PopupRuleWhoseConditionDoesNotMatchAnnouncesNothing) {
    Mail(1, "alice@example.jp", "x");
    // The unmatched pop-up adds nothing and the empty-condition pop-up adds "x" once. Pop-up rules
    // move nothing, so folder stays nullopt and d_id stays 1.
    const zel::SortingOutcome o = Apply(1, {"mailfrom like '%bob%' >> pop", ">> pop"});
    EXPECT_EQ(o.popupSubjects, std::vector<std::string>{"x"});
    EXPECT_EQ(o.folder, std::nullopt);
    EXPECT_EQ(FolderOf(1), 1);
}

TEST_F(SortingDb, ValueWithoutArrowsIsNoRule) {
    Mail(1, "alice@example.jp", "x");
    // The value without ">>" is passed over without a failure, and Div1's empty condition moves
    // the message to 7.
    const zel::SortingOutcome o = Apply(1, {"mailfrom like '%alice%' 6", ">> 7"});
    EXPECT_EQ(o.folder, 7);
    EXPECT_TRUE(o.failures.empty());
}

// The first-start rule, written in Shift_JIS like the message it sorts.
TEST_F(SortingDb, JapaneseConditionMatchesAJapaneseSubject) {
    // The condition and the subject are both Shift_JIS bytes, so the like pattern matches byte for
    // byte. Message 2 matches neither alternative.
    Mail(1, "a@example.jp", Sjis(u"青森のリンゴ"));
    Mail(2, "a@example.jp", Sjis(u"みかん"));
    const std::vector<std::string> rules = {
        Sjis(u"subject like '%リンゴ%' or subject like '%バナナ%' >> 5")};
    EXPECT_EQ(Apply(1, rules).folder, 5);
    EXPECT_EQ(Apply(2, rules).folder, std::nullopt);
}

// A failing rule counts as not matching: the walk goes on, the message stays stored once,
// and the failures name their rules.
TEST_F(SortingDb, FailingRulesAreReportedAndPassedOver) {
    Mail(1, "alice@example.jp", "x");
    // Trace: Div0 matches and adds "x". Div1 names an unknown column, and Div2's target "six" is
    // not a number. Div3's quote never closes, so its condition is broken SQL. Div4 matches and
    // moves the message to 7. That makes three failures, in rule order.
    const zel::SortingOutcome o =
        Apply(1, {"mailfrom like '%alice%' >> pop", "no_such_column = 1 >> 6",
                  "mailfrom like '%alice%' >> six", "mailfrom like '%alice% >> pop",
                  "mailfrom like '%alice%' >> 7"});
    EXPECT_EQ(o.popupSubjects, std::vector<std::string>{"x"});  // before the failures
    EXPECT_EQ(o.folder, 7);                                     // after them
    ASSERT_EQ(o.failures.size(), 3u);
    EXPECT_EQ(o.failures[0].rule, "Div1");
    EXPECT_NE(o.failures[0].message.find("no_such_column"), std::string::npos);
    EXPECT_EQ(o.failures[1].rule, "Div2");
    // rfind with position 0 succeeds only at index 0, so this checks that the message starts with
    // kSortingTargetNotNumber.
    EXPECT_EQ(o.failures[1].message.rfind(zel::text::kSortingTargetNotNumber, 0), 0u);
    EXPECT_EQ(o.failures[2].rule, "Div3");
    // The status is kSortingError, a colon and the failing rule names joined by commas; an empty
    // list gives an empty string.
    EXPECT_EQ(zel::SortingFailureStatus(o.failures),
              std::string(zel::text::kSortingError) + ":Div1,Div2,Div3");
    EXPECT_EQ(zel::SortingFailureStatus({}), "");
    EXPECT_EQ(FolderOf(1), 7);
    // A single row proves the move updates the stored message rather than inserting a copy.
    EXPECT_EQ(zeltest::Scalar(dm, "select count(*) from mail"), "1");
}

// Rules as the README writes them, without a blank after ">>", move and announce alike.
TEST_F(SortingDb, RuleWithoutBlankAfterArrowsApplies) {
    Mail(1, "alice@example.jp", "x");
    // Both targets follow ">>" directly. "1=1" is true for any message, so the second rule always
    // moves it.
    const zel::SortingOutcome o = Apply(1, {"mailfrom like '%alice%' >>pop", "1=1 >>6"});
    EXPECT_TRUE(o.failures.empty());
    EXPECT_EQ(o.popupSubjects, std::vector<std::string>{"x"});
    EXPECT_EQ(o.folder, 6);
    EXPECT_EQ(FolderOf(1), 6);
}

TEST_F(SortingDb, LostSecondConnectionIsAFailureNotAnException) {
    Mail(1, "alice@example.jp", "x");
    zel::Settings s;
    s.Lines() = {"Div0=>> pop", "Div1=>> 6"};
    // With the store disconnected every rule's query fails, so both rules must come back as
    // failures, with no folder and no exception.
    dm.Disconnect();
    // Declared before ASSERT_NO_THROW because the assertion wraps only the assignment.
    zel::SortingOutcome o;
    ASSERT_NO_THROW(o = zel::ApplySortingRules(dm, s, 1));
    EXPECT_EQ(o.failures.size(), 2u);
    EXPECT_EQ(o.folder, std::nullopt);
}

// Whatever its parentheses, a condition only decides about the message being sorted: it
// never moves another one.
TEST_F(SortingDb, ConditionNeverMovesOtherMessages) {
    Mail(1, "alice@example.jp", "sorted");
    Mail(2, "bob@example.jp", "bystander");
    Mail(3, "carol@example.jp", "bystander");
    // Both conditions try to widen the match by closing and reopening parentheses. The first never
    // holds for message 1, so nothing moves. The second holds through "1=1", but only message 1
    // goes to 6, and messages 2 and 3 keep folder 1.
    EXPECT_EQ(Apply(1, {"m_id=2) or (m_id=3 >> 7"}).folder, std::nullopt);
    EXPECT_EQ(Apply(1, {"mailfrom like '%nobody%') or (1=1 >> 6"}).folder, 6);
    EXPECT_EQ(FolderOf(1), 6);
    EXPECT_EQ(FolderOf(2), 1);
    EXPECT_EQ(FolderOf(3), 1);
}

// --- attachments ---

TEST(AttachmentDecoding, ByEncoding) {
    struct Case {
        std::string raw;
        const char* encoding;
        std::optional<std::string> decoded;
    };
    // Built with an explicit length of 8 so the NUL byte and the bytes after it stay in the
    // string; "copy", "7bit" and an empty encoding return it byte for byte.
    const std::string binary("a\0b\r\nc\x95\x5C", 8);
    // Base64 needs whole groups of four and fails on empty input. The encoding name is matched
    // case-sensitively, so "BASE64" passes the text through as it is. Quoted-printable takes
    // lower-case hex ("=e3") and joins "=" followed by blanks and CRLF. A lone "\n" becomes
    // "\r\n", as in "a= b\n" giving "a= b\r\n".
    const Case cases[] = {
        {"SGVsbG8sIHdvcmxk", "base64", "Hello, world"},
        {"SGk=", "base64", "Hi"},
        {"SGVsbG8", "base64", std::nullopt},  // not whole groups of four
        {"", "base64", std::nullopt},
        {"SGk=", "BASE64", "SGk="},  // the encoding is compared exactly
        // A soft break joins, a hard one (the empty line) stays; no line end is added.
        {"line one=\r\ncontinued=3D=41=\r\n\r\nnext", "quoted-printable",
         "line onecontinued=A\r\nnext"},
        {"a=4", "quoted-printable", "a=4"},  // "=" without two hex digits stays
        {"=e3=81=82 =\t\r\nx", "quoted-printable", "\xE3\x81\x82 x"},
        {"a= b\n", "quoted-printable", "a= b\r\n"},
        {binary, "copy", binary},
        {binary, "7bit", binary},
        {binary, "", binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw + " / " + c.encoding);
        // nullopt means the input could not be decoded.
        EXPECT_EQ(zel::DecodeAttachment(c.raw, c.encoding), c.decoded);
    }
}

TEST(AttachmentNames, StayInsideTheirFolder) {
    struct Case {
        std::string name;
        std::string temp;
    };
    // Each ".." becomes "._" and each "/" or "\" becomes "_", so "../../etc/passwd" gives
    // ".__.__etc_passwd". A NUL byte becomes "_", and a name without an extension gains ".txt".
    // Shift_JIS trail bytes of 0x5C are not taken for a backslash.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {Sjis(u"不明2"), Sjis(u"不明2") + ".txt"},
        {"1.html", "1.html"},
        {"../../etc/passwd", ".__.__etc_passwd"},
        {"/etc/cron.d/x", "_etc_cron.d_x"},
        {"..", "._"},
        {"C:\\Users\\me\\a.doc", "C:_Users_me_a.doc"},
        {"a..b", "a._b"},
        {std::string("a\0b", 3), "a_b.txt"},
        // 表 and ソ end in 0x5C, which stays the second byte of its character.
        {Sjis(u"表ソ.txt"), Sjis(u"表ソ.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zel::TempFileName(c.name), c.temp);
    }
    // The literal is split so "\x1F" is not read as the longer escape "\x1Fc". Tab and 0x1F become
    // spaces while 0x7F is kept.
    EXPECT_EQ(zel::CleanAttachmentName("a\tb\x1F"
                                       "c\x7F"),
              "a b c\x7F");
}

class AttachmentDb : public zeltest::StoreTest {
  protected:
    // Returns early when the base fixture has skipped the test. TempDir is made as "log" inside
    // outer so Outer() can show that nothing was written beside it.
    void SetUp() override {
        zeltest::StoreTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(tenp.isValid() && outer.isValid());
        ASSERT_TRUE(QDir(outer.path()).mkdir(QStringLiteral("log")));
        tempDir = outer.path().toStdString() + "/log";
    }
    // An attachment row of message 1 with its raw file; gives the a_id.
    long long Attachment(const std::string& name, const std::string& encoding,
                         const std::string& raw, bool writeFile = true) {
        // Each attachment gets the next raw-file number, starting at 1, and its raw file is named
        // by that number inside tenp. With writeFile false the row exists without its file. The
        // returned LastInsertId is the new a_id.
        const long long rowfile = ++rowfiles;
        dm.ExecSql("insert into attachment (m_id,filename,encode,rowfile) values (1," +
                   zel::SqlChar(name) + "," + zel::SqlChar(encoding) + "," +
                   std::to_string(rowfile) + ")");
        if (writeFile) {
            QFile f(tenp.path() + QLatin1Char('/') + QString::number(rowfile));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(raw.data(), static_cast<qint64>(raw.size()));
        }
        return dm.LastInsertId();
    }
    // tempDir is read at each call, so a test can reassign it to aim at another folder.
    zel::TempExtraction Extract(long long a) {
        return zel::ExtractToTemp(dm, tenp.path().toStdString(), tempDir, a);
    }
    // Returns "<unreadable>" instead of failing, so a missing file shows up as a mismatch in the
    // EXPECT that follows.
    static std::string Contents(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
        return f.readAll().toStdString();
    }
    // Hidden entries are listed too, because cleaned names such as "._escaped.txt" start with a
    // dot.
    QStringList Outer() const {
        return QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QStringList Temp() const {
        return QDir(zel::Q(tempDir))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir tenp;
    QTemporaryDir outer;  // holds TempDir ("log") and nothing else
    std::string tempDir;
    long long rowfiles = 0;
};

TEST_F(AttachmentDb, EachEncodingIsWrittenIntoTempDirUnderItsName) {
    const std::string binary("\x89PNG\r\n\x1A\n\0\xFF", 10);
    struct Case {
        std::string name, encoding, raw, file, contents;
    };
    // "不明2" has no extension and is written as "不明2.txt"; the expected status comes from
    // AttachmentStatus with the raw name and encoding.
    const Case cases[] = {
        {"hello.txt", "base64", "SGVsbG8=", "hello.txt", "Hello"},
        {"1.html", "quoted-printable", "<p>a=\r\nb=3D</p>\r\n", "1.html", "<p>ab=</p>\r\n"},
        {Sjis(u"不明2"), "7bit", "plain\r\n", Sjis(u"不明2") + ".txt", "plain\r\n"},
        {"image.png", "copy", binary, "image.png", binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const long long a = Attachment(c.name, c.encoding, c.raw);
        const zel::TempExtraction x = Extract(a);
        EXPECT_TRUE(x.found);
        EXPECT_TRUE(x.written);
        EXPECT_EQ(x.path, zel::Q(tempDir) + QLatin1Char('/') + zel::Q(c.file));
        EXPECT_EQ(Contents(x.path), c.contents);
        EXPECT_EQ(x.status, zel::text::AttachmentStatus(a, c.name, c.encoding));
    }
}

TEST_F(AttachmentDb, ExistingFileIsReplacedAndControlBytesBecomeSpaces) {
    // The tab makes the file land at "a b.txt". The older, longer file there must be replaced
    // entirely, so "new" is read back rather than "new and longer". The status reads "a:<id> a
    // b.txt(copy)".
    const long long a = Attachment("a\tb.txt", "copy", "new");
    QFile old(zel::Q(tempDir) + QStringLiteral("/a b.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old and longer");
    old.close();
    const zel::TempExtraction x = Extract(a);
    EXPECT_TRUE(x.written);
    EXPECT_EQ(Contents(x.path), "new");
    EXPECT_EQ(x.status, "a:" + std::to_string(a) + " a b.txt(copy)");
}

TEST_F(AttachmentDb, HostileNamesLandInsideTempDir) {
    // The names become "._escaped.txt", ".__._escaped2.txt", "_tmp_escaped3.txt", "._" and
    // "sub_dir_x.txt". All five are distinct and all sit directly in TempDir, so the count is 5
    // and outer still holds only "log".
    for (const std::string name :
         {"../escaped.txt", "../../escaped2.txt", "/tmp/escaped3.txt", "..", "sub/dir/x.txt"}) {
        SCOPED_TRACE(name);
        const zel::TempExtraction x = Extract(Attachment(name, "copy", "data"));
        EXPECT_TRUE(x.written);
        EXPECT_EQ(QFileInfo(x.path).absolutePath(), QDir(zel::Q(tempDir)).absolutePath());
    }
    EXPECT_EQ(Outer(), QStringList{QStringLiteral("log")});
    EXPECT_EQ(Temp().size(), 5);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/escaped3.txt")));
}

TEST_F(AttachmentDb, NothingWrittenIsReported) {
    // No row.
    zel::TempExtraction x = Extract(999);
    EXPECT_FALSE(x.found);
    EXPECT_FALSE(x.written);
    EXPECT_TRUE(x.path.isEmpty());
    // A row without its raw file.
    x = Extract(Attachment("lost.txt", "copy", "", false));
    EXPECT_FALSE(x.found);
    EXPECT_FALSE(x.written);
    // Base64 that does not decode: the target is named, nothing is written.
    x = Extract(Attachment("broken.bin", "base64", "SGVsbG8"));
    EXPECT_TRUE(x.found);
    EXPECT_FALSE(x.written);
    // A failed decode leaves no partial file behind.
    EXPECT_TRUE(Temp().isEmpty());
    // A TempDir that does not exist.
    tempDir = outer.path().toStdString() + "/missing";
    x = Extract(Attachment("ok.txt", "copy", "data"));
    EXPECT_TRUE(x.found);
    EXPECT_FALSE(x.written);
}

}  // namespace
