/*
 * Converts line ends between CR LF, lone CR and lone LF. ReturnCodeCheck classifies a text by its
 * first line end, and ConvertReturnCode passes that kind on as the source. StrictConvertReturnCode
 * turns both kinds into byte sequences, copies the spans between matches and writes the target
 * sequence for each match.
 */
#include "codec/newline.h"

#include <cstring>

#include "codec/out_buffer.h"

namespace Jconvert {
namespace {

// The bytes of a RET_* kind; any other kind gives an empty view, which the caller takes as "return
// the text unchanged".
std::string_view Sequence(int kind) {
    switch (kind) {
        case RET_CRLF:
            return "\r\n";
        case RET_CR:
            return "\r";
        case RET_LF:
            return "\n";
        default:
            return {};
    }
}

}  // namespace

int ReturnCodeCheck(std::string_view text) {
    const std::size_t p = text.find_first_of("\r\n");
    if (p == std::string_view::npos) return RET_NONE;
    if (text[p] == '\n') return RET_LF;
    // A CR that is the last byte of the text counts as RET_CR.
    if (p + 1 < text.size() && text[p + 1] == '\n') return RET_CRLF;
    return RET_CR;
}

std::string ConvertReturnCode(std::string_view text, int target) {
    return StrictConvertReturnCode(text, ReturnCodeCheck(text), target);
}

std::string StrictConvertReturnCode(std::string_view text, int source, int target) {
    const std::string_view from = Sequence(source);
    const std::string_view to = Sequence(target);
    if (from.empty() || to.empty() || source == target) return std::string(text);

    const char first = from[0];
    const std::size_t n = text.size();
    codec::OutBuffer out(n + n / 16 + 8);
    std::size_t i = 0;
    while (i < n) {
        const void* hit = std::memchr(text.data() + i, first, n - i);
        const std::size_t p = hit ? static_cast<const char*>(hit) - text.data() : n;
        // Room for the copied span plus up to two bytes, the length of the longest target, "\r\n".
        out.Reserve(p - i + 2);
        out.Append(text.data() + i, p - i);
        i = p;
        if (i == n) break;
        // Example: source CR LF, target LF, text "a\r\nb": memchr finds the CR at 1, the two bytes
        // match, "\n" is written and i becomes 3.
        if (text.substr(i, from.size()) == from) {
            out.Append(to.data(), to.size());
            i += from.size();
        } else {
            out.Put(static_cast<unsigned char>(first));  // a lone CR in CR LF text stays
            ++i;
        }
    }
    return out.Finish();
}

}  // namespace Jconvert
