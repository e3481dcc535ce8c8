# Templates, boilerplate texts and signatures of the message editor.
target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/templates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boilerplate.cpp)
