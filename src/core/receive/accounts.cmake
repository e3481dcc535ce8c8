# Receiving sources: accounts.
target_sources(zelcore PRIVATE accounts.cpp)
