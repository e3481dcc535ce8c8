// The mailer settings as the SMTP dialog stores them: which numbers it takes, the order and
// deletion of the lines, and that a text unfit for zel.ini stores nothing (the database
// settings too).

#include <gtest/gtest.h>

#include "core/settings/credential_store.h"
#include "core/settings/db_settings.h"
#include "core/settings/settings.h"
#include "core/settings/smtp_settings.h"
#include "core/zelerror.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;

// One case for WholeNumberIn: the text, the inclusive bounds lo and hi, and the number it must
// give, or nullopt when the text must be refused.
struct NumberCase {
    const char* text;
    int lo, hi;
    std::optional<int> expected;
};

class WholeNumbers : public testing::TestWithParam<NumberCase> {};

// The streamed text is printed only when the check fails, so a failure names the case that caused
// it.
TEST_P(WholeNumbers, DigitsWithinRangeOnly) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(WholeNumberIn(c.text, c.lo, c.hi), c.expected) << "'" << c.text << "'";
}

// A leading zero is accepted ("060" gives 60). Each bound is accepted and one past it is refused.
// "2147483648" is one past the largest int and still comes back as nullopt, so reading it must not
// wrap. Signs, spaces before or after the digits, empty text and non-ASCII bytes are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumbers,
    testing::Values(NumberCase{"1", 1, 60, 1}, NumberCase{"60", 1, 60, 60},
                    NumberCase{"060", 1, 60, 60}, NumberCase{"61", 1, 60, std::nullopt},
                    NumberCase{"0", 1, 60, std::nullopt}, NumberCase{"65535", 1, 65535, 65535},
                    NumberCase{"65536", 1, 65535, std::nullopt},
                    NumberCase{"2147483647", 1, 2147483647, 2147483647},
                    NumberCase{"2147483648", 1, 2147483647, std::nullopt},
                    NumberCase{"", 1, 60, std::nullopt}, NumberCase{"+5", 1, 60, std::nullopt},
                    NumberCase{"-1", 1, 60, std::nullopt}, NumberCase{" 5", 1, 60, std::nullopt},
                    NumberCase{"5 ", 1, 60, std::nullopt},
                    NumberCase{"\x82\x54", 1, 60, std::nullopt}));  // full-width "5"

// Only one field is named, and the check order shows in the steps: with the interval bad, Interval
// is named; once the size is also bad, MaxMailSize wins; once the port is bad too, SmtpPort wins.
// So the port is checked before the size, and the size before the interval.
TEST(SmtpSettings, TheFirstBadNumberIsNamed) {
    SmtpFields f{"", "25", "", "", "2048", "", "15"};
    EXPECT_EQ(CheckSmtpFields(f), std::nullopt);
    f.interval = "61";
    EXPECT_EQ(CheckSmtpFields(f), SmtpField::Interval);
    f.maxMailSize = "0";
    EXPECT_EQ(CheckSmtpFields(f), SmtpField::MaxMailSize);
    f.smtpPort = "x";
    EXPECT_EQ(CheckSmtpFields(f), SmtpField::SmtpPort);
    // Empty fields delete their settings: a first start can be confirmed as it stands.
    EXPECT_EQ(CheckSmtpFields(SmtpFields{}), std::nullopt);
}

// Whatever order the lines had before, the write leaves them as Interval, MaxMailSize, SmtpPort,
// Smtp, SmtpUser, Sender, ReplyTo. AllFilter=s_id<>5 is gone because the field written for it is
// empty.
TEST(SmtpSettings, WrittenInOrderAndEmptyDeletes) {
    Settings s;
    s.Lines() = {"AllFilter=s_id<>5", "Interval=15", "MaxMailSize=2048", "SmtpPort=25"};
    WriteSmtpSettings(
        s, {"smtp.a.jp|smtp.b.jp", "587", "a@a.jp|b@b.jp", "r@a.jp", "4096", "", "10", "a@a.jp|"});
    EXPECT_EQ(s.Lines(),
              (Lines{"Interval=10", "MaxMailSize=4096", "SmtpPort=587", "Smtp=smtp.a.jp|smtp.b.jp",
                     "SmtpUser=a@a.jp|", "Sender=a@a.jp|b@b.jp", "ReplyTo=r@a.jp"}));
    // The trailing "|" survives the round trip, so an empty last entry of the list is kept.
    EXPECT_EQ(ReadSmtpSettings(s).smtpUser, "a@a.jp|");
    EXPECT_EQ(ReadSmtpSettings(s).allFilter, "");
    EXPECT_EQ(ReadSmtpSettings(s).sender, "a@a.jp|b@b.jp");
}

// The line break sits in the sixth field, yet nothing changes, not even SmtpPort, which comes
// earlier. So every field is checked before any line is set.
TEST(SmtpSettings, ALineBreakStoresNothing) {
    Settings s;
    s.Lines() = {"SmtpPort=25", "Interval=15"};
    EXPECT_THROW(WriteSmtpSettings(s, {"h", "587", "x", "", "1", "a\nb", "5"}), ZelError);
    EXPECT_EQ(s.Lines(), (Lines{"SmtpPort=25", "Interval=15"}));
}

// RememberSmtpStartTls returns true only when it changes what is stored; a second call for the
// same host returns false.
TEST(SmtpSettings, StartTlsSeenHoldsItsHostUnlessTheUserChose) {
    Settings s;
    s.Lines() = {"Smtp=a.jp|b.jp"};
    EXPECT_EQ(SmtpSecurityFor(s, "a.jp"), "");
    EXPECT_TRUE(RememberSmtpStartTls(s, "a.jp"));
    EXPECT_FALSE(RememberSmtpStartTls(s, "a.jp"));
    EXPECT_EQ(SmtpSecurityFor(s, "a.jp"), "starttls");
    EXPECT_EQ(SmtpSecurityFor(s, "b.jp"), "");
    // A host the user has since taken out of Smtp is forgotten at the next remembering.
    s.Set("Smtp", "b.jp");
    // The stored list is rebuilt from the hosts still in Smtp, so a.jp drops out and SmtpStartTls
    // holds exactly "b.jp".
    EXPECT_TRUE(RememberSmtpStartTls(s, "b.jp"));
    EXPECT_EQ(s.Get("SmtpStartTls"), "b.jp");
    // An explicit SmtpSecurity takes precedence over the remembered host: each of the three values
    // comes back exactly as set.
    for (const char* chosen : {"none", "tls", "starttls"}) {
        s.Set("SmtpSecurity", chosen);
        EXPECT_EQ(SmtpSecurityFor(s, "b.jp"), chosen);
    }
}

TEST(DbSettings, ALineBreakStoresNothing) {
    Settings s;
    s.Lines() = {"DBHost=old", "DBName=zel"};
    CredentialStore store;  // not reached: the settings fail first
    // The carriage return is in the third field, and the write throws before the credential store
    // is used.
    EXPECT_THROW(WriteDbSettings(s, store, {"new", "zel2", "me\r", "pw"}), ZelError);
    EXPECT_EQ(s.Lines(), (Lines{"DBHost=old", "DBName=zel"}));
}

}  // namespace
}  // namespace zel
