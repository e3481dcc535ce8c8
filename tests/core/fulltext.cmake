# The full-text index (Mroonga): its search text without a server; making, dropping, the
# triggers and the quick search against LIKE on the private MariaDB (skipped without Mroonga).
add_executable(store_fulltext_test store_fulltext_test.cpp)
target_link_libraries(store_fulltext_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(store_fulltext_test)
