# The editor's rows in the store, reply and forward drafts and text files: text files without a
# server, the rest against the private MariaDB (skipped without ZEL_TEST_DB_SOCKET).
add_executable(compose_drafts_test compose_drafts_test.cpp)
target_link_libraries(compose_drafts_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(compose_drafts_test)
