target_sources(zelui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frmaddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frminputad.cpp)
