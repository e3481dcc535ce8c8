// DetectCharset against a plain byte-at-a-time transcription of its rules (the library
// takes multi-byte characters whole and skips plain ASCII in blocks), at the full length and
// at length - 1 as ConvertTextToSjis uses it; and ConvertTextToSjis itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/charset.h"

namespace {

// The characters allowed inside a UTF-7 section; "=" is not among them.
bool Base64Char(unsigned b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' ||
           b == '/';
}

// Examines positions 0 to length - 2, one byte at a time with three bytes of look-ahead; bytes
// past length but inside size still serve as look-ahead.
charset::Charset Reference(const std::uint8_t* data, std::size_t size, std::size_t length) {
    if (length < 2) return charset::CS_UNDECIDED;
    std::vector<unsigned> buf(data, data + size);
    // Four zero bytes past the input make the look-ahead at the end read 0 instead of running off
    // the data.
    buf.resize(size + 4, 0);
    std::size_t breaks = 0, jis = 0, u8 = 0, sj = 0, eu = 0;
    unsigned u8pend = 0;
    bool sjpend = false, eupend = false, nul = false, high = false, oddhigh = false;
    bool utf7 = true, in7 = false;
    for (std::size_t i = 0; i + 2 <= length; ++i) {
        unsigned b = buf[i], b1 = buf[i + 1], b2 = buf[i + 2], b3 = buf[i + 3];
        bool even = i % 2 == 0;
        // Two NULs starting at an even position end the scan as non-text.
        if (even && b == 0 && b1 == 0) return charset::CS_NONTEXT;
        if (b == 0) nul = true;
        if (b > 0x80) high = true;
        // A CR or LF at an even position followed by 0 is a UTF-16LE line break; a byte 0xA0-0xF7
        // at an odd position rules UTF-16 out.
        if (even && (b == 13 || b == 10) && b1 == 0)
            ++breaks;
        else if (!even && b >= 0xA0 && b <= 0xF7)
            oddhigh = true;
        if (!nul && !high && utf7) {
            if (!in7) {
                if (b == '+') in7 = true;
            } else if (b == '-')
                in7 = false;
            else if (!Base64Char(b))
                utf7 = false;
        }
        if (nul) continue;
        if (b == 0x1B && b1 == '$' &&
            (b2 == 0x40 || b2 == 'B' || (b2 == '(' && (b3 == 'O' || b3 == 'Q' || b3 == 'P')))) {
            ++jis;
            continue;
        }
        // A three-byte UTF-8 character is counted once, and its two continuation positions are
        // skipped through u8pend.
        if (u8pend == 0 && (b & 0xC0) == 0xC0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            ++u8;
            u8pend = 2;
            continue;
        }
        if (u8pend) {
            --u8pend;
            continue;
        }
        if (!sjpend && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) &&
            ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFC))) {
            ++sj;
            sjpend = true;
            continue;
        }
        if (sjpend) {
            sjpend = false;
            continue;
        }
        if (!eupend && b >= 0xA1 && b <= 0xFE && b1 >= 0xA1 && b1 <= 0xFE) {
            ++eu;
            eupend = true;
            continue;
        }
        eupend = false;
    }
    // The order decides: UTF-16 breaks, then NUL, then any JIS escape, then a strict majority of
    // the three counts.
    if (breaks && !oddhigh) return charset::CS_UTF16;
    if (nul) return charset::CS_NONTEXT;
    if (jis) return charset::CS_JIS;
    if (u8 > sj && u8 > eu) return charset::CS_UTF8;
    if (sj > u8 && sj > eu) return charset::CS_SJIS;
    if (eu > u8 && eu > sj) return charset::CS_EUC;
    // With no multi-byte count, text without a broken UTF-7 section is UTF-7, so "ab" gives
    // CS_UTF7; tied leading counts fall to CS_UNDECIDED.
    if (!u8 && !sj && !eu) return utf7 ? charset::CS_UTF7 : charset::CS_ASCII;
    return charset::CS_UNDECIDED;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (charset::DetectCharset(in) != Reference(data, size, size)) std::abort();
    // Length size - 1 is the call ConvertTextToSjis makes, with the last byte as look-ahead only.
    if (size > 0 && charset::DetectCharset(in, size - 1) != Reference(data, size, size - 1))
        std::abort();
    std::string text(in);
    charset::ConvertTextToSjis(text);
    // Whatever charset is chosen, the converted text must hold no NUL byte.
    if (text.find('\0') != std::string::npos) std::abort();
    // Text taken for Shift_JIS: never longer, and what comes out is left as it is.
    std::string sjis(in);
    charset::ConvertBufferToSjis(sjis, charset::CS_SJIS);
    if (sjis.size() > size || sjis.find('\0') != std::string::npos) std::abort();
    std::string again = sjis;
    charset::ConvertBufferToSjis(again, charset::CS_SJIS);
    // The Shift_JIS pass must be idempotent: a second run changes nothing.
    if (again != sjis) std::abort();
    return 0;
}
