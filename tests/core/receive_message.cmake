# Receiving tests: message.
