# Receiving tests: pop3. The POP3 client against the private Dovecot (ZEL_TEST_POP3_PORT and
# ZEL_TEST_POP3_DIR, from scripts/test.sh) and against scripted servers of the test's own.
add_executable(receive_pop3_test receive_pop3_test.cpp)
target_link_libraries(receive_pop3_test PRIVATE zelcore GTest::gtest)
gtest_discover_tests(receive_pop3_test)

# Retrieval end to end: Dovecot and the private MariaDB, and scripted servers that drop the
# connection or refuse a command.
add_executable(receive_fetch_test receive_fetch_test.cpp)
target_link_libraries(receive_fetch_test PRIVATE store_test_fixture)
gtest_discover_tests(receive_fetch_test DISCOVERY_TIMEOUT 30)
