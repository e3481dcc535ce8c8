// Passwords in a real Secret Service, and their move out of zel.ini.
// Run inside a session bus with an unlocked keyring (scripts/test.sh does so).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/settings/credential_store.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"

namespace zel {
namespace {

// Skipped without a session bus. TearDown stores "" under every recorded name to delete it, then
// requires that no session-only notice fired and SessionOnly() is false. So a test passes only if
// the real service took every write.
class SecretService : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
        store_.SetSessionOnlyNotice([this] { ++notices_; });
    }
    void TearDown() override {
        for (const std::string& name : cleanup_) store_.Store(name, "");
        EXPECT_EQ(notices_, 0);
        EXPECT_FALSE(store_.SessionOnly());
    }
    // A name of this run only, removed again at the end.
    std::string Name(const std::string& base) {
        // The process id suffix keeps parallel runs, and leftovers from earlier ones, apart in the
        // shared keyring.
        cleanup_.push_back(base + "-" + std::to_string(::getpid()));
        return cleanup_.back();
    }

    CredentialStore store_;
    int notices_ = 0;
    std::vector<std::string> cleanup_;
};

TEST_F(SecretService, StoresLooksUpReplacesAndRemoves) {
    // The name has 0x5C after a high byte, and the password holds "|", "=", a space and high
    // bytes, so the exact bytes must survive the trip.
    const std::string name = Name("Pop\x95\x5C");  // account name with a 0x5C trail byte
    const std::string password = "p\x95\x5C|=w \x82\xA0";
    EXPECT_EQ(store_.Lookup(name), "");
    EXPECT_TRUE(store_.Store(name, password));
    // A separate store reads from the service afresh, so matching values show that the writes
    // reached the service and are not copies held in store_.
    CredentialStore other;  // a later session
    EXPECT_EQ(other.Lookup(name), password);
    store_.Store(name, "second");
    EXPECT_EQ(other.Lookup(name), "second");
    // Storing an empty password removes the entry; a later lookup reads "".
    store_.Store(name, "");
    EXPECT_EQ(other.Lookup(name), "");
    EXPECT_EQ(store_.Lookup(Name("PopOther")), "");
}

TEST_F(SecretService, DbPasswordMovesOutOfTheFile) {
    Settings s;
    s.Set(keys::DBName, "zel");
    s.Set(keys::DBPasswd, ScramblePassword("old secret", 'z'));
    EXPECT_EQ(ReadDbPassword(s, store_), "old secret");

    // The name is recorded before the write, so TearDown removes it even if a check below fails.
    cleanup_.push_back(DbPasswordName());
    WriteDbPassword(s, store_, "old secret");
    // Once the service holds the password, the DBPasswd line is removed and no trace of the
    // password stays in the text.
    EXPECT_FALSE(s.IndexOf(keys::DBPasswd));
    EXPECT_EQ(s.ToText().find("secret"), std::string::npos);
    CredentialStore later;
    EXPECT_EQ(ReadDbPassword(s, later), "old secret");
}

TEST_F(SecretService, PopPasswordMovesOutOfTheRecord) {
    const std::string account = Name("main");
    const std::string field = ScramblePassword("pop pw", PasswordKey(account));
    EXPECT_EQ(ReadPopPassword(store_, account, field), "pop pw");
    cleanup_.push_back(PopPasswordName(account));
    // True means the service took the password; reading with an empty field then finds it there.
    EXPECT_TRUE(WritePopPassword(store_, account, "pop pw"));
    EXPECT_EQ(ReadPopPassword(store_, account, ""), "pop pw");
    EXPECT_EQ(PopPasswordName(account), "Pop" + account);
}

}  // namespace
}  // namespace zel
