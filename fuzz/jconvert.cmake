# Jconvert decoders and detectors: no crash, no read outside the input.
zel_add_fuzzer(jconvert_jcode_fuzz jconvert_jcode_fuzz.cpp)
zel_add_fuzzer(jconvert_newline_fuzz jconvert_newline_fuzz.cpp)
zel_add_fuzzer(jconvert_base64_fuzz jconvert_base64_fuzz.cpp)
zel_add_fuzzer(jconvert_uu_fuzz jconvert_uu_fuzz.cpp)
zel_add_fuzzer(jconvert_binhex_fuzz jconvert_binhex_fuzz.cpp)
zel_add_fuzzer(jconvert_header_fuzz jconvert_header_fuzz.cpp)
