# Receiving sources: pop3.
target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pop3_client.cpp)
