# Receiving tests: accounts.
