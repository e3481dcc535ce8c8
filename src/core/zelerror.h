#pragma once
// The one error type of the core: an exception that carries the message text to show.
// Database errors carry the server's text; protocol errors the server's line.

#include <stdexcept>
#include <string>

namespace zel {

class ZelError : public std::runtime_error {
public:
    // REQUIRES: message is Shift_JIS text, shown to the user as it stands.
    explicit ZelError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace zel
