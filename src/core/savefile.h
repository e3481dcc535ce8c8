#pragma once
// Writing a whole file so that a failure never leaves half of it in the target's place.

#include <QString>
#include <string>
#include <string_view>

namespace zel {

// Writes bytes into path (created or replaced) through a temporary file in the same folder
// that is renamed over path once it is complete; a failed write leaves path as it was and
// no temporary file behind. On failure gives false and the reason in error.
bool WriteFileReplacing(const QString& path, std::string_view bytes, QString& error);

// Makes the folder path (and any missing folder above it) when it does not exist, the folder
// itself readable by the user alone (0700): the program's work folders hold mail. An existing
// folder is left as it is. False when it cannot be made; "" is left alone and gives true.
bool MakePrivateFolder(const std::string& path);

}  // namespace zel
