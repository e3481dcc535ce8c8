# Receiving tests: accounts.
# The account record and the dialog's working copy. Run twice: as started (scripts/test.sh
# gives a session bus with an unlocked keyring: the real Secret Service), and with no
# reachable session bus (passwords kept for the session only).
add_executable(receive_accounts_test receive_accounts_test.cpp)
target_link_libraries(receive_accounts_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(receive_accounts_test)
gtest_discover_tests(receive_accounts_test TEST_PREFIX "nosecret."
  PROPERTIES ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zel-no-bus")
