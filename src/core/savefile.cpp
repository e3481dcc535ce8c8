#include "core/savefile.h"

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

}  // namespace zel
