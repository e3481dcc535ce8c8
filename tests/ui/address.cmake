# The address book and its entry dialog (folders, entries, picking and the filter against the
# private MariaDB; layout, columns and fonts without a store).
add_executable(frmaddress_test frmaddress_test.cpp)
target_link_libraries(frmaddress_test PRIVATE zelui store_test_fixture Qt6::Test)
set_target_properties(frmaddress_test PROPERTIES AUTOMOC ON)
add_test(NAME frmaddress_test COMMAND frmaddress_test)
set_tests_properties(frmaddress_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
