# Settings file, families, font strings, scrambled passwords and the credential store.
set(ZEL_SETTINGS_DATA ${CMAKE_CURRENT_SOURCE_DIR}/../data/settings)

add_executable(settings_test settings_file_test.cpp settings_ini_test.cpp settings_password_test.cpp)
target_link_libraries(settings_test PRIVATE zelcore GTest::gtest_main)
target_sources(settings_test PRIVATE settings_smtp_test.cpp)  # the mailer and database dialogs
target_compile_definitions(settings_test PRIVATE ZEL_SETTINGS_DATA="${ZEL_SETTINGS_DATA}")
gtest_discover_tests(settings_test)

# Needs a session bus with an unlocked Secret Service (scripts/test.sh provides one);
# skips itself when there is no session bus.
add_executable(settings_secret_test settings_secret_test.cpp)
target_link_libraries(settings_secret_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(settings_secret_test)

# The same store with no reachable session bus: passwords are kept for the session only.
add_executable(settings_nosecret_test settings_nosecret_test.cpp)
target_link_libraries(settings_nosecret_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(settings_nosecret_test
  PROPERTIES ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zel-no-bus")
