# Receiving tests: sorting rules and stored attachments written out, against the private
# MariaDB (skipped without ZEL_TEST_DB_SOCKET; the rule text cases run without it).
add_executable(receive_sorting_test receive_sorting_test.cpp)
target_link_libraries(receive_sorting_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(receive_sorting_test)
