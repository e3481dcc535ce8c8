# The message editor window against the private MariaDB.
add_executable(frmmeg1_test frmmeg1_test.cpp)
target_link_libraries(frmmeg1_test PRIVATE zelui store_test_fixture Qt6::Test)
set_target_properties(frmmeg1_test PROPERTIES AUTOMOC ON)
add_test(NAME frmmeg1_test COMMAND frmmeg1_test)
set_tests_properties(frmmeg1_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
