/*
 * Prepares a message's raw bytes as Shift_JIS text for the source window, and proposes the file
 * name for saving them. SourceViewText splits the bytes into lines and detects one charset from
 * all 8-bit lines without an escape, taken together. It then converts each line on its own, with
 * that charset or with ISO-2022-JP.
 */
#include "core/browse/message_source.h"

#include <algorithm>
#include <vector>

#include "codec/charset.h"
#include "core/browse/mail_commands.h"

namespace zel {

namespace {

bool HasHighByte(std::string_view line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Enough of the 8-bit lines to tell their charset.
constexpr std::size_t kDetectSample = 64 * 1024;

}  // namespace

std::string SourceViewText(std::string_view raw) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < raw.size();) {
        std::size_t end = raw.find('\n', start);
        if (end == std::string_view::npos) end = raw.size();
        std::string_view line = raw.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    // The cap is checked before each append, so the last line sampled may carry the sample past
    // kDetectSample.
    std::string sample;
    for (std::string_view line : lines) {
        if (sample.size() >= kDetectSample) break;
        if (line.find('\x1B') == std::string_view::npos && HasHighByte(line)) {
            sample.append(line);
            sample += '\n';
        }
    }
    const charset::Charset detected =
        sample.empty() ? charset::CS_SJIS : charset::DetectCharset(sample);
    const bool convert8bit = detected == charset::CS_EUC || detected == charset::CS_UTF8;

    std::string text;
    text.reserve(raw.size() + raw.size() / 8);
    std::string piece;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        piece.assign(lines[i]);
        std::replace(piece.begin(), piece.end(), '\0', '?');
        if (piece.find('\x1B') != std::string::npos)
            charset::ConvertBufferToSjis(piece, charset::CS_JIS);
        else if (convert8bit && HasHighByte(piece))
            charset::ConvertBufferToSjis(piece, detected);
        text += piece;
        if (i + 1 < lines.size()) text += '\n';
    }
    // The joining adds no LF after the last line, so a trailing LF in raw is put back here:
    // "a\r\nb\n" splits into a and b, joins to "a\nb", then becomes "a\nb\n".
    if (!raw.empty() && raw.back() == '\n') text += '\n';
    return text;
}

std::string EmlFileName(std::string_view subject) {
    std::string name = SaveBodyFileName(subject);
    name.resize(name.size() - 4);  // ".txt"
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    // Leading dots and spaces are stripped; a name made only of them, such as "..", empties out
    // and becomes "message".
    const std::size_t dots = name.find_first_not_of(". ");
    name.erase(0, dots == std::string::npos ? name.size() : dots);
    if (name.empty()) name = "message";
    return name + ".eml";
}

}  // namespace zel
