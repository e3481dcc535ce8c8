#include "core/compose/textfile.h"

#include <QFile>
#include <algorithm>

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

// A file may be in any Japanese code, and the charset detection decides. One case it gets
// wrong: Shift_JIS text whose only non-ASCII characters are half-width katakana (bytes A1-DF)
// reads as EUC-JP to it, and converting would turn it into kanji. Such a text stays as it is.
// (EUC-JP text nearly always holds bytes above DF; a file this editor saved is Shift_JIS.)
void FileTextToSjis(std::string& text) {
    const bool halfWidthOnly = std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x7F || (b >= 0xA1 && b <= 0xDF);
    });
    if (halfWidthOnly && charset::DetectCharset(text) == charset::CS_EUC) return;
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
