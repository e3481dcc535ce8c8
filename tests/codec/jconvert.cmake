# Jconvert: Japanese codes, line ends, transfer encodings and header words.
foreach(name jconvert_text_test jconvert_transfer_test jconvert_iconv_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE codec GTest::gtest_main)
  gtest_discover_tests(${name})
endforeach()
