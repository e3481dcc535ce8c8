# Receiving tests: message.
# Parsing without a store (encoded words, parameters, dates, the walk over tests/data/mail),
# and storing against the private MariaDB.
add_executable(receive_message_test receive_message_test.cpp)
target_link_libraries(receive_message_test PRIVATE zelcore GTest::gtest_main)
target_compile_definitions(receive_message_test PRIVATE
  ZEL_MAIL_DATA="${PROJECT_SOURCE_DIR}/tests/data/mail")
gtest_discover_tests(receive_message_test)

add_executable(receive_message_db_test receive_message_db_test.cpp)
target_link_libraries(receive_message_db_test PRIVATE store_test_fixture GTest::gtest_main)
target_compile_definitions(receive_message_db_test PRIVATE
  ZEL_MAIL_DATA="${PROJECT_SOURCE_DIR}/tests/data/mail")
gtest_discover_tests(receive_message_db_test)

# Messages built to be hard to parse: time and memory in proportion (each parsed in a child
# process; bench/parse_bench.sh measures the same cases).
add_executable(receive_message_hostile_test receive_message_hostile_test.cpp)
target_link_libraries(receive_message_hostile_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(receive_message_hostile_test)
