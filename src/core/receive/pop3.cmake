# Receiving sources: pop3, and the retrieval that runs one conversation per account.
target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pop3_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/retrieval.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unique_ids.cpp)
