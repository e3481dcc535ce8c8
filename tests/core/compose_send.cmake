# Sending: encodings, address lists and the request file without a server; sent attachments
# against the private MariaDB; SMTP against the private receiver (skipped without
# ZEL_TEST_SMTP_PORT).
add_executable(compose_send_test compose_send_test.cpp)
target_link_libraries(compose_send_test PRIVATE store_test_fixture GTest::gtest_main)
# The tests that send count what the shared receivers keep: one at a time, so that no other
# test's message lands between their counts.
gtest_discover_tests(compose_send_test PROPERTIES RESOURCE_LOCK smtp_receivers)

# Japanese text out through the SMTP receiver and back in through Dovecot and zelctl fetch
# (skipped unless the receiver, Dovecot and MariaDB are all named).
add_executable(compose_roundtrip_test compose_roundtrip_test.cpp)
target_link_libraries(compose_roundtrip_test PRIVATE store_test_fixture GTest::gtest_main)
target_compile_definitions(compose_roundtrip_test PRIVATE ZEL_ZELCTL="$<TARGET_FILE:zelctl>")
add_dependencies(compose_roundtrip_test zelctl)
gtest_discover_tests(compose_roundtrip_test PROPERTIES RESOURCE_LOCK smtp_receivers)

# Outgoing charsets, header words, folded lines and transfer encodings, without a server.
add_executable(compose_mail_encoding_test compose_mail_encoding_test.cpp)
target_link_libraries(compose_mail_encoding_test PRIVATE store_test_fixture GTest::gtest_main)
gtest_discover_tests(compose_mail_encoding_test)
