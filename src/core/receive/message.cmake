# Receiving sources: message.
# message_parse and html_text are standard C++ and the codec only: the fuzz build compiles them too.
target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/html_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/message_parse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/message_store.cpp)
