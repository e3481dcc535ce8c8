#pragma once
// The authorities of the setting CAFile: a PEM file of certificates that are trusted for TLS
// besides the system's (a private server's own authority). Verification stays on: the file
// only adds authorities.

#include <QList>
#include <QSslCertificate>
#include <string>
#include <string_view>

namespace zel {

// The file CAFile names, a relative path taken from programFolder (which ends with "/");
// "" when the setting is empty.
std::string CaFilePath(std::string_view setting, std::string_view programFolder);

// Every certificate of the PEM file at path (bytes of the file system's own encoding).
// Throws ZelError, naming the file, when it cannot be read or holds no certificate.
QList<QSslCertificate> ReadCaFile(const std::string& path);

}  // namespace zel
