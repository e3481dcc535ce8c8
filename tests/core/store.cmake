# The mail store tests. store_test_fixture gives other test programs the shared database
# fixture (store_fixture.h) with the paths of inittbl.sql and scripts/mariadb.sh.
add_library(store_test_fixture INTERFACE)
target_link_libraries(store_test_fixture INTERFACE zelcore GTest::gtest)
target_compile_definitions(store_test_fixture INTERFACE
  ZEL_INITTBL_SQL="${PROJECT_SOURCE_DIR}/src/core/store/inittbl.sql"
  ZEL_MARIADB_SH="${PROJECT_SOURCE_DIR}/scripts/mariadb.sh")

add_executable(store_sqltext_test store_sqltext_test.cpp)
target_link_libraries(store_sqltext_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(store_sqltext_test)

add_executable(store_db_test store_db_test.cpp)
target_link_libraries(store_db_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(store_db_test)

# Failing connections: a listener that never answers, and a MariaDB of the test's own that it
# stops and starts again. One ctest entry, so that the server is installed once.
add_executable(store_connection_test store_connection_test.cpp)
target_link_libraries(store_connection_test PRIVATE store_test_fixture GTest::gtest_main)
add_test(NAME store_connection_test COMMAND store_connection_test)

# Two programs on one store: ids, stale lists, editor rows.
add_executable(store_sharing_test store_sharing_test.cpp)
target_link_libraries(store_sharing_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(store_sharing_test)
