# Receiving tests: header words and parameters in charsets that are not Japanese.
add_executable(receive_words_test receive_words_test.cpp)
target_link_libraries(receive_words_test PRIVATE zelcore GTest::gtest_main)
gtest_discover_tests(receive_words_test)
