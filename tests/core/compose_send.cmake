# Sending: encodings, address lists and the request file without a server; sent attachments
# against the private MariaDB; SMTP against the private receiver (skipped without
# ZEL_TEST_SMTP_PORT).
add_executable(compose_send_test compose_send_test.cpp)
target_link_libraries(compose_send_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(compose_send_test)
