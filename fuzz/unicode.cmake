# Charset detection and the converters to Shift_JIS.
zel_add_fuzzer(unicode_detect_fuzz unicode_detect_fuzz.cpp)
zel_add_fuzzer(unicode_iso2022_fuzz unicode_iso2022_fuzz.cpp)
zel_add_fuzzer(unicode_euc_fuzz unicode_euc_fuzz.cpp)
zel_add_fuzzer(unicode_utf8_fuzz unicode_utf8_fuzz.cpp)
zel_add_fuzzer(unicode_ucs_fuzz unicode_ucs_fuzz.cpp)
