# Templates, boilerplate texts and signatures: field expansion against the private MariaDB
# (skipped without ZEL_TEST_DB_SOCKET), the settings families and texts without it.
add_executable(compose_templates_test compose_templates_test.cpp)
target_link_libraries(compose_templates_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(compose_templates_test)
