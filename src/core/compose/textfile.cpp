#include "core/compose/textfile.h"

#include <QFile>

#include "codec/charset.h"
#include "core/qtext.h"
#include "core/savefile.h"
#include "core/store/sqltext.h"
#include "core/texts.h"
#include "core/zelerror.h"

namespace zel {

bool IsValidSjis(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b <= 0x7F || (b >= 0xA1 && b <= 0xDF)) continue;
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (!lead || i + 1 >= text.size()) return false;
        const auto t = static_cast<unsigned char>(text[++i]);
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return false;
    }
    return true;
}

namespace {

// A file may be in any Japanese code. Shift_JIS text of half-width katakana also reads as
// EUC-JP (every byte A1-DF), so a file that is valid Shift_JIS is only converted when the
// detection is sure of another form: JIS escapes, UTF-8 or UTF-16.
void FileTextToSjis(std::string& text) {
    if (IsValidSjis(text)) {
        const charset::Charset cs = charset::DetectCharset(text);
        if (cs != charset::CS_JIS && cs != charset::CS_UTF8 && cs != charset::CS_UTF16) return;
    }
    charset::ConvertTextToSjis(text);
}

std::string CrLfLines(std::string_view text, bool endsAlways) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (endsAlways || i + 1 < lines.size()) out += "\r\n";
    }
    return out;
}

}  // namespace

std::string ReadTextFileBody(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ZelError(text::FileReadFailedMessage(S(path), S(f.errorString())));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw ZelError(text::FileReadFailedMessage(S(path), S(f.errorString())));
    std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    FileTextToSjis(text);
    // Keep a final line break: the text's last line stays ended as in the file.
    const bool endsWithBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    return CrLfLines(text, endsWithBreak);
}

std::string TextFileBytes(std::string_view body) { return CrLfLines(body, true); }

void WriteTextFileBody(const QString& path, std::string_view body) {
    QString error;
    if (!WriteFileReplacing(path, TextFileBytes(body), error))
        throw ZelError(text::FileWriteFailedMessage(S(path), S(error)));
}

}  // namespace zel
