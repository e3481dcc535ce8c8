# Receiving sources: message.
# message_parse is standard C++ and the codec only: the fuzz build compiles it too.
target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/message_parse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/message_store.cpp)
