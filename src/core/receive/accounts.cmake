# Receiving sources: accounts, and the probe of a new account's connection security.
target_sources(zelcore PRIVATE accounts.cpp security_probe.cpp)
