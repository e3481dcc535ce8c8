# Received messages: header reading and the message walk, without the store.
zel_add_fuzzer(message_walk_fuzz message_walk_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/core/receive/message_parse.cpp)
