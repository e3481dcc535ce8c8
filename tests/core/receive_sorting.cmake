# Receiving tests: sorting.
