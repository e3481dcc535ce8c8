# Unicode charset detection and conversion to Shift_JIS; the generated mapping tables.
target_sources(codec PRIVATE
  charset.cpp
  declared_charset.cpp
  jisx0213.cpp
  utf8.cpp
  utf16le.cpp
  unicode_plain.cpp
  gen/ucs_sjis_table.cpp
  gen/jis_sjis_table.cpp)
