# Charset detection and conversion to Shift_JIS.
add_executable(unicode_charset_test unicode_charset_test.cpp)
target_link_libraries(unicode_charset_test PRIVATE codec GTest::gtest_main)
gtest_discover_tests(unicode_charset_test)

# The code page 932 tables against glibc iconv (CP932, EUC-JP, ISO-2022-JP-1, SHIFT_JISX0213,
# EUC-JISX0213) and UnicodeData.txt (package unicode-data), on every road into the store.
add_executable(unicode_table_test unicode_table_test.cpp)
target_link_libraries(unicode_table_test PRIVATE codec GTest::gtest_main)
gtest_discover_tests(unicode_table_test)

# The committed tables are what the generator makes of the mappings on this system.
set(_gen ${PROJECT_SOURCE_DIR}/src/codec/gen)
set(_out ${CMAKE_CURRENT_BINARY_DIR}/unicode_regenerated)
add_test(NAME unicode_tables_regenerate
  COMMAND sh -c "mkdir -p '${_out}' && /usr/bin/python3 '${_gen}/gen_tables.py' '${_out}' && \
cmp '${_gen}/ucs_sjis_table.cpp' '${_out}/ucs_sjis_table.cpp' && \
cmp '${_gen}/jis_sjis_table.cpp' '${_out}/jis_sjis_table.cpp'")

# Text converted by its declared charset (iconv for the charsets that are not Japanese).
add_executable(declared_charset_test declared_charset_test.cpp)
target_link_libraries(declared_charset_test PRIVATE codec GTest::gtest_main)
gtest_discover_tests(declared_charset_test)
