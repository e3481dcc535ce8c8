// Without a reachable Secret Service passwords live for the session only. The user is told
// once, and only when a password matters; an old password in the file is never lost to a copy
// that dies with the session. ctest runs this with DBUS_SESSION_BUS_ADDRESS naming a bus that
// does not exist.

#include <gtest/gtest.h>

#include "core/settings/credential_store.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/settings/smtp_settings.h"

namespace zel {
namespace {

class NoSecretService : public testing::Test {
  protected:
    void SetUp() override {
        store_.SetSessionOnlyNotice([this] { ++told_; });
    }

    CredentialStore store_;
    int told_ = 0;
};

TEST_F(NoSecretService, LookingUpNothingSaysNothing) {
    // A store that needs no password (the private server's socket login) reads "" at every
    // start; that alone is no reason for a notice.
    Settings s = Settings::FromText("DBName=zel\nDBUser=me");
    EXPECT_EQ(ReadDbPassword(s, store_), "");
    EXPECT_TRUE(store_.SessionOnly());
    EXPECT_EQ(ReadPopPassword(store_, "main", ""), "");
    WriteDbPassword(s, store_, "");  // removing a password keeps nothing in memory
    WritePopPassword(store_, "main", "");
    EXPECT_EQ(told_, 0);
}

TEST_F(NoSecretService, TellsOnceWhenAPasswordMatters) {
    store_.Lookup(DbPasswordName());
    store_.PasswordNeeded();  // the login was refused without one
    EXPECT_EQ(told_, 1);
    EXPECT_FALSE(store_.Store(DbPasswordName(), "hunter2"));
    WritePopPassword(store_, "main", "pop pw");
    store_.PasswordNeeded();
    EXPECT_EQ(told_, 1);
    EXPECT_EQ(ReadPopPassword(store_, "main", ""), "pop pw");
    EXPECT_EQ(store_.Lookup(DbPasswordName()), "hunter2");
}

TEST_F(NoSecretService, FilingAPasswordTells) {
    EXPECT_FALSE(store_.Store("PopMain", "pop pw"));
    EXPECT_EQ(told_, 1);
    EXPECT_EQ(store_.Lookup("PopMain"), "pop pw");
}

TEST(NoSecretServiceNotice, WaitsForTheWindow) {
    CredentialStore store;
    store.Store(DbPasswordName(), "x");
    int told = 0;
    store.SetSessionOnlyNotice([&] { ++told; });
    EXPECT_EQ(told, 1);
    store.Store(DbPasswordName(), "y");
    EXPECT_EQ(told, 1);
}

// A file of an older version holds the password scrambled. A new password kept only for this
// session is what this session uses, but the file keeps the old one for the next start.
TEST_F(NoSecretService, OldPasswordInTheFileOutlivesASessionOnlyCopy) {
    Settings s = Settings::FromText("DBName=zel\nDBPasswd=" + ScramblePassword("hunter2", 'z'));
    const std::string scrambled = s.Get(keys::DBPasswd);
    EXPECT_EQ(ReadDbPassword(s, store_), "hunter2");  // the file's value needs no service
    EXPECT_EQ(told_, 0);

    WriteDbPassword(s, store_, "new one");
    EXPECT_EQ(s.Get(keys::DBPasswd), scrambled);
    EXPECT_EQ(s.ToText().find("new one"), std::string::npos);  // never into the file
    EXPECT_EQ(ReadDbPassword(s, store_), "new one");
    EXPECT_EQ(told_, 1);

    CredentialStore nextStart;
    EXPECT_EQ(ReadDbPassword(Settings::FromText(s.ToText()), nextStart), "hunter2");

    // Asked for no password at all, the file's copy goes.
    WriteDbPassword(s, store_, "");
    EXPECT_FALSE(s.IndexOf(keys::DBPasswd));
    EXPECT_EQ(ReadDbPassword(s, store_), "");
}

TEST_F(NoSecretService, OldPopFieldStaysUntilStoredForGood) {
    const std::string field = ScramblePassword("old pop", PasswordKey("main"));
    EXPECT_EQ(ReadPopPassword(store_, "main", field), "old pop");
    EXPECT_FALSE(WritePopPassword(store_, "main", "new pop"));
    EXPECT_EQ(ReadPopPassword(store_, "main", field), "new pop");
    EXPECT_TRUE(WritePopPassword(store_, "main", ""));
}

// The SMTP dialog's password field: one server takes the whole text, several take its "|"
// pieces by position; an empty piece leaves what is stored; a login that went is forgotten.
TEST_F(NoSecretService, SmtpPasswordsByServerAndUser) {
    SmtpFields before;
    SmtpFields one;
    one.smtp = "smtp.a.jp";
    one.smtpUser = "me@a.jp";
    EXPECT_FALSE(WriteSmtpPasswords(store_, before, one, "p|w"));  // session only
    EXPECT_EQ(ReadSmtpPassword(store_, "smtp.a.jp", "me@a.jp"), "p|w");
    EXPECT_EQ(store_.Lookup("Smtp:me@a.jp@smtp.a.jp"), "p|w");
    EXPECT_TRUE(WriteSmtpPasswords(store_, one, one, ""));  // nothing filed, nothing lost
    EXPECT_EQ(ReadSmtpPassword(store_, "smtp.a.jp", "me@a.jp"), "p|w");

    // Three servers: the first keeps its password, the second has no login, the third gets one.
    SmtpFields three;
    three.smtp = "smtp.a.jp|smtp.b.jp|smtp.c.jp";
    three.smtpUser = "me@a.jp||c";
    WriteSmtpPasswords(store_, one, three, "|ignored|pw-c");
    EXPECT_EQ(ReadSmtpPassword(store_, "smtp.a.jp", "me@a.jp"), "p|w");
    EXPECT_EQ(ReadSmtpPassword(store_, "smtp.b.jp", ""), "");
    EXPECT_EQ(store_.Lookup("Smtp:@smtp.b.jp"), "");
    EXPECT_EQ(ReadSmtpPassword(store_, "smtp.c.jp", "c"), "pw-c");

    // The first login goes (its user name cleared): its password goes with it.
    SmtpFields later = three;
    later.smtpUser = "||c";
    WriteSmtpPasswords(store_, three, later, "");
    EXPECT_EQ(ReadSmtpPassword(store_, "smtp.a.jp", "me@a.jp"), "");
    EXPECT_EQ(ReadSmtpPassword(store_, "smtp.c.jp", "c"), "pw-c");
}

}  // namespace
}  // namespace zel
