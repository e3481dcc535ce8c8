// Without a reachable Secret Service passwords live for the session only, and the window is
// told once. ctest runs this with DBUS_SESSION_BUS_ADDRESS naming a bus that does not exist.

#include <gtest/gtest.h>

#include "core/settings/credential_store.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"

namespace zel {
namespace {

TEST(NoSecretService, KeepsPasswordsForTheSessionAndTellsOnce) {
    CredentialStore store;
    std::vector<std::string> notices;
    store.SetSessionOnlyNotice([&](const std::string& reason) { notices.push_back(reason); });

    Settings s = Settings::FromText("DBName=zel\nDBPasswd=" + ScramblePassword("hunter2", 'z'));
    EXPECT_EQ(ReadDbPassword(s, store), "hunter2");  // the file's value needs no service
    EXPECT_TRUE(notices.empty());

    WriteDbPassword(s, store, "hunter2");
    EXPECT_TRUE(store.SessionOnly());
    EXPECT_FALSE(s.IndexOf(keys::DBPasswd));  // never back into the file
    EXPECT_EQ(ReadDbPassword(s, store), "hunter2");

    WritePopPassword(store, "main", "pop pw");
    EXPECT_EQ(ReadPopPassword(store, "main", ""), "pop pw");
    WritePopPassword(store, "main", "");
    EXPECT_EQ(ReadPopPassword(store, "main", ""), "");

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(notices[0].empty());
    EXPECT_EQ(notices[0].find("hunter2"), std::string::npos);
}

TEST(NoSecretService, LookupFailureAlsoFallsBackAndNoticeWaitsForTheWindow) {
    CredentialStore store;
    EXPECT_EQ(store.Lookup(DbPasswordName()), "");
    EXPECT_TRUE(store.SessionOnly());
    int told = 0;
    store.SetSessionOnlyNotice([&](const std::string&) { ++told; });
    EXPECT_EQ(told, 1);
    store.Store(DbPasswordName(), "x");
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace zel
