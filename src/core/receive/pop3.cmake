# Receiving sources: pop3.
