target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/address_book.cpp
  ${CMAKE_CURRENT_LIST_DIR}/address_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/address_list_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/address_list_model.h)
