# Received messages: taking a message apart, without the store, and the text of HTML parts.
zel_add_fuzzer(message_parse_fuzz message_parse_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/core/receive/message_parse.cpp
  ${PROJECT_SOURCE_DIR}/src/core/receive/html_text.cpp)
zel_add_fuzzer(html_text_fuzz html_text_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/core/receive/html_text.cpp)
