# Sending from the message editor against the private MariaDB and SMTP receiver.
add_executable(frmmeg1_send_test frmmeg1_send_test.cpp)
target_link_libraries(frmmeg1_send_test PRIVATE zelui store_test_fixture Qt6::Test)
set_target_properties(frmmeg1_send_test PROPERTIES AUTOMOC ON)
add_test(NAME frmmeg1_send_test COMMAND frmmeg1_send_test)
# The tests that send count what the shared receivers keep: one at a time, so that no other
# test's message lands between their counts.
set_tests_properties(frmmeg1_send_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                     RESOURCE_LOCK smtp_receivers)
