# Sending from the editor: header encodings, the outgoing message, SMTP, the hikyak request.
target_sources(zelcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/send.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_encoding.cpp)
# Mail handed to hikyak, until the program has ended.
target_sources(zelcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/hikyak_jobs.cpp)
