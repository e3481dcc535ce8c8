/*
 * Turns the CAFile setting into a file path and loads every PEM certificate of that file, each
 * failure becoming a ZelError that names the file.
 */
#include "core/receive/ca_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/zelerror.h"

namespace zel {

std::string CaFilePath(std::string_view setting, std::string_view programFolder) {
    // An empty or absolute setting is kept as it is; anything else is appended to programFolder
    // with no separator added, so "certs/ca.pem" under "/opt/zel/" gives "/opt/zel/certs/ca.pem".
    if (setting.empty() || setting.front() == '/') return std::string(setting);
    return std::string(programFolder) + std::string(setting);
}

QList<QSslCertificate> ReadCaFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ZelError("CAFile " + path + ": " + std::strerror(errno));
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw ZelError("CAFile " + path + ": cannot be read");
    QList<QSslCertificate> certificates = QSslCertificate::fromData(
        QByteArray(pem.data(), static_cast<qsizetype>(pem.size())), QSsl::Pem);
    if (certificates.isEmpty()) throw ZelError("CAFile " + path + ": no PEM certificate in it");
    return certificates;
}

}  // namespace zel
