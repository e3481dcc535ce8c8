# Receiving sources: sorting rules, and stored attachments written back out as files.
target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sorting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attachments.cpp)
