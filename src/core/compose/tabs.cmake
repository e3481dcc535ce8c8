# The editor's tab rules (captions, view states, body buffers, the tab records).
target_sources(zelcore PRIVATE editor_tabs.cpp)
