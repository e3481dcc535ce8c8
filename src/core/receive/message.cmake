# Receiving sources: message.
