# Receiving sources: sorting.
