# The editor's tab rules without a window or a server.
add_executable(compose_tabs_test compose_tabs_test.cpp)
target_link_libraries(compose_tabs_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(compose_tabs_test)
