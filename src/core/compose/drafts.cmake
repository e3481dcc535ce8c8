# Draft rows of the message editor, reply and forward, text-file tabs.
target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/drafts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textfile.cpp)
