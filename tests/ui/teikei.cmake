# The boilerplate dialog, the boilerplate menu and the template fields' prompts (the prompt
# inside an expression against the private MariaDB; skipped without ZEL_TEST_DB_SOCKET).
add_executable(frmteikei_test frmteikei_test.cpp)
target_link_libraries(frmteikei_test PRIVATE zelui store_test_fixture Qt6::Test)
set_target_properties(frmteikei_test PROPERTIES AUTOMOC ON)
add_test(NAME frmteikei_test COMMAND frmteikei_test)
set_tests_properties(frmteikei_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
