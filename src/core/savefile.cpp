#include "core/savefile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <QSaveFile>

namespace zel {

bool WriteFileReplacing(const QString& path, std::string_view bytes, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    // Until commit the bytes go to the temporary file; one that is not committed is removed
    // when file is destroyed, and the target stays as it was.
    if (file.write(bytes.data(), size) != size || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool MakePrivateFolder(const std::string& path) {
    if (path.empty()) return true;
    std::error_code ec;
    const std::filesystem::path folder(path);
    if (std::filesystem::is_directory(folder, ec)) return true;
    const std::filesystem::path parent = folder.lexically_normal().parent_path();
    if (!parent.empty() && parent != folder) std::filesystem::create_directories(parent, ec);
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && std::filesystem::is_directory(folder, ec));
}

}  // namespace zel
