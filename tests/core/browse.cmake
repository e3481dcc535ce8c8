# Folder tree and mail list: statement texts, tree building and columns without a server;
# folder commands and listing against the private MariaDB.
add_executable(browse_text_test browse_text_test.cpp)
target_link_libraries(browse_text_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(browse_text_test)

add_executable(browse_db_test browse_db_test.cpp)
target_link_libraries(browse_db_test PRIVATE store_test_fixture GTest::gtest_main)
target_compile_definitions(browse_db_test PRIVATE
  ZEL_SAMPLE_SQL="${PROJECT_SOURCE_DIR}/src/core/browse/sample.sql")
gtest_discover_tests(browse_db_test)

# The condition editor's settings families and SQL test (the SQL test and the rules it writes
# meeting a stored message against the private MariaDB).
add_executable(browse_memo_test browse_memo_test.cpp)
target_link_libraries(browse_memo_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(browse_memo_test)

# The column editor's list: editing steps and the ColMail / ColMailSize texts (no server).
add_executable(browse_columns_test browse_columns_test.cpp)
target_link_libraries(browse_columns_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(browse_columns_test)
# Mail search: the quick search's escaping and conditions, plain and qualified state ids and
# rejected conditions against the private MariaDB.
add_executable(browse_search_test browse_search_test.cpp)
target_link_libraries(browse_search_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(browse_search_test)
# The mail list's commands: file names and writing, command lines, the source view's text, and
# delete (with the originals), empty trash, paste, states and the header view against the
# private MariaDB.
add_executable(browse_commands_test browse_commands_test.cpp)
target_link_libraries(browse_commands_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(browse_commands_test)

# Table mail_list: its list against the list from mail, its triggers, filling it for an older
# store, and a server that refuses triggers (a user of the test's own).
add_executable(browse_list_table_test browse_list_table_test.cpp)
target_link_libraries(browse_list_table_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(browse_list_table_test)
