# The address book's core: folders, entries and the paste of cut entries against the private
# MariaDB; the pick text, the incremental filter and the column offer without a server.
add_executable(address_test address_test.cpp)
target_link_libraries(address_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(address_test)
