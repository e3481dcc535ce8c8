# Jconvert: Japanese character codes, line ends, transfer encodings and header words.
target_sources(codec PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/jconvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jcode_detect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sjis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/euc_jp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iso2022_jp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iso2022_out.cpp
  ${CMAKE_CURRENT_LIST_DIR}/newline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uuencode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binhex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mime_word.cpp)
