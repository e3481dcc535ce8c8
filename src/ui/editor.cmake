# The message editor window.
target_sources(zelui PRIVATE
  frmmeg1.cpp
  frmmeg1_tabs.cpp
  frmmeg1_commands.cpp
  frmmeg1_find.cpp
  frmmeg1_attach.cpp)
