# Receiving tests: pop3.
