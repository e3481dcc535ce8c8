// POP3 accounts: the record, and the dialog's working copy without its widgets.
//
// ctest runs this program twice: once as it is started (inside scripts/test.sh that is a
// session bus with an unlocked keyring, so passwords meet the real Secret Service), and once
// with no reachable session bus, where the credential store keeps passwords for the session
// only. The password cases hold in both; where the two differ, the test asks the store.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/receive/accounts.h"
#include "core/settings/credential_store.h"
#include "core/settings/families.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/zel_ini.h"
#include "core/zelerror.h"

namespace zel {
namespace {

using zeltest::Sjis;

// ---- The record ----

struct RecordCase {
    const char* label;
    std::string line;
    PopAccount fields;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.label; }

class PopRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(PopRecord, ReadsEveryFieldOfAnyLine) {
    EXPECT_EQ(ParsePopRecord(GetParam().line), GetParam().fields);
}

const std::string kPo = Sjis(u"ポ");  // 83 7C: its second byte is "|"

INSTANTIATE_TEST_SUITE_P(
    Lines, PopRecord,
    testing::Values(
        RecordCase{"Full",
                   "main|pop.example.jp|me||995|1|1|7",
                   {"main", "pop.example.jp", "me", "", "995", "1", "1", "7"}},
        RecordCase{
            "NameAndHostOnly", "old|pop.old.jp", {"old", "pop.old.jp", "", "", "", "", "", ""}},
        RecordCase{"NameOnly", "lone", {"lone", "", "", "", "", "", "", ""}},
        RecordCase{"Empty", "", {}},
        RecordCase{"NewAccount", "New2|||||", {"New2", "", "", "", "", "", "", ""}},
        // The day count is everything after the seventh "|".
        RecordCase{"MoreBars", "a|b|c|d|e|f|g|h|i", {"a", "b", "c", "d", "e", "f", "g", "h|i"}},
        RecordCase{"KanjiWithBarByte",
                   kPo + "|" + kPo + ".jp|u" + kPo + "||110|0|0|",
                   {kPo, kPo + ".jp", "u" + kPo, "", "110", "0", "0", ""}},
        // A lead byte at the very end has no second byte to take.
        RecordCase{"LeadByteAtEnd", "x|\x83", {"x", "\x83", "", "", "", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PopRecordFormat, WritesBackWhatItRead) {
    for (const std::string& line :
         {std::string("main|pop.example.jp|me|aBs|995|1|0|30"), std::string("|||||||"),
          std::string("a|b|c|d|e|f|g|h|i"), kPo + "|" + kPo + "|||110|0|0|"})
        EXPECT_EQ(FormatPopRecord(ParsePopRecord(line)), line);
    EXPECT_EQ(FormatPopRecord(ParsePopRecord("old|host")), "old|host||||||");
}

// ---- The working copy ----

// Runs in whichever credential store the environment gives. Account names carry the process
// id, and every name a test files a password under is removed again at the end, so a real
// keyring keeps nothing.
class Accounts : public testing::Test {
  protected:
    void TearDown() override {
        for (const std::string& name : used_) store_.Store(PopPasswordName(name), "");
    }
    std::string Name(const std::string& base) {
        used_.push_back(base + "-" + std::to_string(::getpid()));
        return used_.back();
    }
    // settings as LoadSettings leaves them: lines of a file, account lines completed.
    static Settings Loaded(const std::vector<std::string>& lines) {
        Settings s;
        s.Lines() = lines;
        CompletePopLines(s);
        return s;
    }
    PopAccounts Load(const Settings& s) {
        PopAccounts a;
        a.LoadAccounts(s, store_);
        return a;
    }
    // The password a later start reads for the account at index of settings.
    std::string PasswordAfterRestart(const Settings& s, std::size_t index) {
        const PopAccount record = ParsePopRecord(PopRecordsByNumber(s).at(index));
        if (store_.SessionOnly()) return ReadPopPassword(store_, record.name, record.passwordPlace);
        CredentialStore later;
        return ReadPopPassword(later, record.name, record.passwordPlace);
    }

    CredentialStore store_;
    std::vector<std::string> used_;
};

TEST_F(Accounts, LoadsByNumberAndShowsShortLines) {
    // The first start's "pop0" counts; the reader stops at the first missing number.
    const Settings s = Loaded({"Caption=zel", "pop0=default|pop.example.jp|||110|0|0|",
                               "Pop1=old|pop.old.jp", "Pop3=unreached|h|||110|0|0|"});
    PopAccounts a = Load(s);
    EXPECT_EQ(a.Names(), (std::vector<std::string>{"default", "old"}));
    EXPECT_EQ(a.CurrentAccount(), 0u);
    EXPECT_EQ(a.ShowAccount(0),
              (AccountFields{"default", "pop.example.jp", "", "", "110", false, false, ""}));
    EXPECT_EQ(a.ShowAccount(1), (AccountFields{"old", "pop.old.jp", "", "", "", false, false, ""}));
    // Even a line that did not pass through the completion reads.
    Settings raw;
    raw.Set("Pop0", "old|pop.old.jp");
    EXPECT_EQ(Load(raw).ShowAccount(0).host, "pop.old.jp");
}

TEST_F(Accounts, DeletingTheMiddleOfThreeLeavesNoGap) {
    Settings s = Loaded({"Pop0=a|ha|||110|0|0|", "Caption=zel", "Pop1=b|hb|||110|0|0|",
                         "Pop2=c|hc|ub||111|1|1|3", "Div0=subject like '%Pop%' >> 5"});
    PopAccounts a = Load(s);
    ASSERT_TRUE(a.ChangeAccount(1, a.ShowAccount(0)));
    a.DeleteCurrent();
    EXPECT_EQ(a.CurrentAccount(), 1u);  // now "c": the one that followed
    EXPECT_EQ(a.ShowAccount(a.CurrentAccount()).name, "c");
    ASSERT_TRUE(a.StoreAccount(a.CurrentAccount(), a.ShowAccount(a.CurrentAccount())));
    a.WriteAccounts(s, store_);
    EXPECT_EQ(s.Lines(),
              (std::vector<std::string>{"Caption=zel", "Div0=subject like '%Pop%' >> 5",
                                        "Pop0=a|ha|||110|0|0|", "Pop1=c|hc|ub||111|1|1|3"}));
}

TEST_F(Accounts, DeletingTheLastShowsTheOneBeforeAndTheOnlyOneStays) {
    PopAccounts a = Load(Loaded({"Pop0=a|ha|||110|0|0|", "Pop1=b|hb|||110|0|0|"}));
    ASSERT_TRUE(a.ChangeAccount(1, a.ShowAccount(0)));
    EXPECT_FALSE(a.IsLastAccount());
    a.DeleteCurrent();
    EXPECT_EQ(a.CurrentAccount(), 0u);
    EXPECT_EQ(a.Names(), std::vector<std::string>{"a"});
    EXPECT_TRUE(a.IsLastAccount());
    a.DeleteCurrent();
    EXPECT_EQ(a.Names(), std::vector<std::string>{"a"});
}

TEST_F(Accounts, NewTwiceGivesNew2ThenNew3) {
    PopAccounts a = Load(Loaded({"pop0=default|pop.example.jp|||110|0|0|"}));
    AccountFields shown = a.ShowAccount(0);
    shown.dayCount = "14";
    const auto first = a.NewAccount(shown);
    ASSERT_TRUE(first);
    // The day count box keeps what it showed; everything else starts afresh.
    EXPECT_EQ(*first, (AccountFields{"New2", "", "", "", "110", false, false, "14"}));
    EXPECT_EQ(a.CurrentAccount(), 1u);
    const auto second = a.NewAccount(*first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "New3");
    EXPECT_EQ(a.Names(), (std::vector<std::string>{"default", "New2", "New3"}));
    // New2 was stored as the controls showed it.
    EXPECT_EQ(FormatPopRecord(a.Record(1)), "New2||||110|0|0|14");
}

TEST_F(Accounts, AnAccountWithoutANameIsNotLeft) {
    PopAccounts a = Load(Loaded({"Pop0=a|ha|||110|0|0|", "Pop1=b|hb|||110|0|0|"}));
    const auto fresh = a.NewAccount(a.ShowAccount(0));
    ASSERT_TRUE(fresh);
    a.RenameCurrent("");  // the user erased the new account's name
    AccountFields shown = *fresh;
    shown.host = "typed";
    EXPECT_FALSE(a.NewAccount(shown));
    EXPECT_FALSE(a.ChangeAccount(0, shown));
    EXPECT_FALSE(a.StoreAccount(a.CurrentAccount(), shown));
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_EQ(a.CurrentAccount(), 2u);
    EXPECT_EQ(a.Record(2).host, "");  // nothing was stored
    a.RenameCurrent("third");
    EXPECT_TRUE(a.ChangeAccount(0, shown));
    EXPECT_EQ(FormatPopRecord(a.Record(2)), "third|typed|||110|0|0|");
}

TEST_F(Accounts, RenamingByTypingStoresTheNewName) {
    Settings s = Loaded({"pop0=default|pop.example.jp|||110|0|0|", "Caption=zel"});
    PopAccounts a = Load(s);
    a.RenameCurrent(Sjis(u"ポップ"));
    AccountFields shown = a.ShowAccount(0);
    shown.user = "me";
    shown.apop = true;
    ASSERT_TRUE(a.StoreAccount(0, shown));
    a.WriteAccounts(s, store_);
    // The first start's line is replaced where it stood, now spelled "Pop0".
    EXPECT_EQ(s.Lines(),
              (std::vector<std::string>{"Pop0=" + Sjis(u"ポップ") + "|pop.example.jp|me||110|1|0|",
                                        "Caption=zel"}));
    EXPECT_EQ(PopLines(s).size(), 1u);
    EXPECT_EQ(ParsePopRecord(PopLines(s)[0].value).name, Sjis(u"ポップ"));
}

TEST_F(Accounts, WritingRemovesEveryAccountLineNotWritten) {
    // Lines beyond a gap are not loaded but go; so does a line in other letter case that a
    // reader by number would otherwise take for the second account.
    Settings s;
    s.Lines() = {"pop0=a|ha|||110|0|0|", "pop1=b|hb|||110|0|0|", "Pop5=lost|h||||||",
                 "popular=not an account"};
    PopAccounts a = Load(s);
    ASSERT_TRUE(a.ChangeAccount(1, a.ShowAccount(0)));
    a.DeleteCurrent();
    ASSERT_TRUE(a.StoreAccount(0, a.ShowAccount(0)));
    a.WriteAccounts(s, store_);
    EXPECT_EQ(s.Lines(),
              (std::vector<std::string>{"Pop0=a|ha|||110|0|0|", "popular=not an account"}));
    EXPECT_EQ(Load(s).Count(), 1u);
}

TEST_F(Accounts, TypedTextCannotBreakTheRecord) {
    Settings s = Loaded({"Pop0=a|ha|||110|0|0|"});
    PopAccounts a = Load(s);
    AccountFields shown = a.ShowAccount(0);
    shown.host = "pop|evil";
    shown.port = "1|1";
    ASSERT_TRUE(a.StoreAccount(0, shown));
    EXPECT_EQ(FormatPopRecord(a.Record(0)), "a|popevil|||11|0|0|");

    const std::vector<std::string> before = s.Lines();
    shown.user = "me\r\nPop9=x";
    ASSERT_TRUE(a.StoreAccount(0, shown));
    EXPECT_THROW(a.WriteAccounts(s, store_), ZelError);
    EXPECT_EQ(s.Lines(), before);
}

TEST_F(Accounts, EditsWithoutWriteLeaveSettingsAndStoreAlone) {
    const std::string name = Name("keep");
    Settings s = Loaded({"Caption=zel", "Pop0=" + name + "|h|u||110|0|0|", "Pop1=b|hb"});
    const Settings original = s;
    PopAccounts a = Load(s);
    a.RenameCurrent(Name("renamed"));
    AccountFields shown = a.ShowAccount(0);
    shown.password = "typed";
    ASSERT_TRUE(a.StoreAccount(0, shown));
    ASSERT_TRUE(a.NewAccount(a.ShowAccount(0)));
    a.DeleteCurrent();
    // The dialog is cancelled here: the copy is dropped.
    EXPECT_EQ(s.Lines(), original.Lines());
    EXPECT_EQ(store_.Lookup(PopPasswordName(used_[1])), "");
    EXPECT_EQ(Load(s).ShowAccount(0).password, "");
}

// ---- Passwords ----

TEST_F(Accounts, PasswordsFollowRenamingAndRenumberingAndLeaveWithTheirAccount) {
    const std::string first = Name("first"), second = Name("second"), third = Name("third"),
                      renamed = Name("renamed");
    Settings s = Loaded({"Pop0=" + first + "|h1|||110|0|0|", "Pop1=" + second + "|h2|||110|0|0|",
                         "Pop2=" + third + "|h3|||110|0|0|"});
    PopAccounts a = Load(s);
    const char* passwords[] = {"pw one", "pw|two", "pw three"};
    for (std::size_t i = 0; i < 3; ++i) {
        AccountFields shown = a.ShowAccount(i);
        shown.password = passwords[i];
        ASSERT_TRUE(a.StoreAccount(i, shown));
    }
    a.WriteAccounts(s, store_);
    PopAccounts again = Load(s);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(again.ShowAccount(i).password, passwords[i]);

    // Delete the first (the others move up one number) and rename the third.
    again.DeleteCurrent();
    ASSERT_TRUE(again.ChangeAccount(1, again.ShowAccount(0)));
    again.RenameCurrent(renamed);
    ASSERT_TRUE(again.StoreAccount(1, again.ShowAccount(1)));
    again.WriteAccounts(s, store_);

    EXPECT_EQ(PasswordAfterRestart(s, 0), "pw|two");
    EXPECT_EQ(PasswordAfterRestart(s, 1), "pw three");
    EXPECT_EQ(ParsePopRecord(s.Get("Pop1")).name, renamed);
    EXPECT_EQ(store_.Lookup(PopPasswordName(first)), "");
    EXPECT_EQ(store_.Lookup(PopPasswordName(third)), "");
    EXPECT_EQ(s.ToText().find("pw"), std::string::npos);  // never into the file
}

TEST_F(Accounts, ClearingAPasswordRemovesIt) {
    const std::string name = Name("clear");
    Settings s = Loaded({"Pop0=" + name + "|h|||110|0|0|"});
    PopAccounts a = Load(s);
    AccountFields shown = a.ShowAccount(0);
    shown.password = "secret";
    ASSERT_TRUE(a.StoreAccount(0, shown));
    a.WriteAccounts(s, store_);
    shown.password = "";
    ASSERT_TRUE(a.StoreAccount(0, shown));
    a.WriteAccounts(s, store_);
    EXPECT_EQ(store_.Lookup(PopPasswordName(name)), "");
    EXPECT_EQ(PasswordAfterRestart(s, 0), "");
}

// A file of an older version holds the password scrambled in the record, keyed by the first
// byte of the account name. Once the store keeps the password for good the record's place is
// emptied; while it keeps it for this session only the old copy stays, keyed to the name the
// account has now, so the next start still reads it.
TEST_F(Accounts, AnOldScrambledPasswordMovesWithItsAccount) {
    const std::string name = Name("old"), renamed = Name("Renamed");
    Settings s = Loaded(
        {"Pop0=" + name + "|h|u|" + ScramblePassword("old pw", PasswordKey(name)) + "|110|0|0|"});
    PopAccounts a = Load(s);
    EXPECT_EQ(a.ShowAccount(0).password, "old pw");
    a.RenameCurrent(renamed);  // "R" is another key than "o"
    ASSERT_TRUE(a.StoreAccount(0, a.ShowAccount(0)));
    a.WriteAccounts(s, store_);

    const PopAccount written = ParsePopRecord(s.Get("Pop0"));
    EXPECT_EQ(written.name, renamed);
    EXPECT_EQ(written.passwordPlace.empty(), !store_.SessionOnly());
    EXPECT_EQ(PasswordAfterRestart(s, 0), "old pw");
    if (store_.SessionOnly()) {
        // What the next start reads when this session's copy is gone.
        EXPECT_EQ(DescramblePassword(written.passwordPlace, 'R'), "old pw");
    }
}

// ---- Connection security beside the record ----

TEST_F(Accounts, SecurityFollowsItsAccountAndALineForAnotherIsNotTaken) {
    // Security1 names an account an older program has since renumbered away.
    Settings s = Loaded({"Pop0=a|ha|||110|0|0|", "Security0=a|ha|starttls|1",
                         "Pop1=b|hb|||110|0|0|", "Security1=x|hx|none|", "Security7=y|hy|tls|"});
    PopAccounts a = Load(s);
    EXPECT_EQ(a.ShowAccount(0).security, "starttls");
    EXPECT_EQ(a.Record(0).stlsSeen, "1");
    EXPECT_EQ(a.ShowAccount(1).security, "");

    // Renamed, it keeps its security and what was seen; moved to the second place, so does the
    // line; b gets the choice made in the dialog.
    AccountFields first = a.ShowAccount(0);
    a.RenameCurrent("a2");
    ASSERT_TRUE(a.StoreAccount(0, first));
    ASSERT_TRUE(a.ChangeAccount(1, a.ShowAccount(0)));
    AccountFields second = a.ShowAccount(1);
    second.security = "tls";
    ASSERT_TRUE(a.StoreAccount(1, second));
    a.WriteAccounts(s, store_);
    EXPECT_EQ(s.Lines(),
              (std::vector<std::string>{"Pop0=a2|ha|||110|0|0|", "Security0=a2|ha|starttls|1",
                                        "Pop1=b|hb|||110|0|0|", "Security1=b|hb|tls|"}));

    // Another host: what the old one offered means nothing for it.
    a = Load(s);
    first = a.ShowAccount(0);
    first.host = "hz";
    ASSERT_TRUE(a.StoreAccount(0, first));
    a.WriteAccounts(s, store_);
    EXPECT_EQ(s.Get("Security0"), "a2|hz|starttls|");
}

TEST_F(Accounts, TwoAccountsWithOneNameAreRefused) {
    PopAccounts a = Load(Loaded({"Pop0=a|ha|||110|0|0|", "Pop1=b|hb|||110|0|0|"}));
    ASSERT_TRUE(a.ChangeAccount(1, a.ShowAccount(0)));
    const AccountFields shown = a.ShowAccount(1);
    a.RenameCurrent("a");
    EXPECT_TRUE(a.DuplicateName(1));
    EXPECT_FALSE(a.StoreAccount(1, shown));
    EXPECT_FALSE(a.ChangeAccount(0, shown));
    EXPECT_FALSE(a.NewAccount(shown).has_value());
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(a.Record(1).name, "b");  // nothing stored
    a.RenameCurrent("c");
    EXPECT_FALSE(a.DuplicateName(1));
    EXPECT_TRUE(a.StoreAccount(1, shown));
}

TEST_F(Accounts, OnlyNewServersWithoutAChoiceAreProbed) {
    PopAccounts a =
        Load(Loaded({"Pop0=a|ha|||110|0|0|", "Pop1=b|hb|||110|0|0|", "Security1=b|hb|starttls|"}));
    EXPECT_TRUE(a.ToProbe().empty());  // an older file's account keeps its behaviour
    const std::optional<AccountFields> fresh = a.NewAccount(a.ShowAccount(0));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(a.ToProbe().empty());  // no host yet
    AccountFields typed = *fresh;
    typed.host = "pop.example.jp";
    ASSERT_TRUE(a.StoreAccount(2, typed));
    EXPECT_EQ(a.ToProbe(), (std::vector<std::size_t>{2}));
    a.SetSecurity(2, kSecurityTls, "995");
    EXPECT_EQ(a.Record(2).port, "995");
    EXPECT_EQ(a.ShowAccount(2).security, "tls");
    EXPECT_TRUE(a.ToProbe().empty());
}

}  // namespace
}  // namespace zel
