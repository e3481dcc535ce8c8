# Sending from the message editor.
target_sources(zelui PRIVATE frmmeg1_send.cpp)
