# The boilerplate dialog and the editor's template fields.
target_sources(zelui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frmteikei.cpp
  ${CMAKE_CURRENT_LIST_DIR}/templatefields.cpp)
