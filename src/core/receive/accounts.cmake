# Receiving sources: accounts.
