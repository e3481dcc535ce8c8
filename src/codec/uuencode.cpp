/*
 * Converts bytes to and from uuencode body lines. EncodeUU cuts the data into lines of up to 45
 * bytes. Each line gets a length character, and each three-byte group becomes four six-bit
 * characters, written into an OutBuffer sized up front. DecodeUU runs the reverse. It keeps a
 * count of the bytes the current line still owes, so the padding of a short last group gives no
 * bytes. Both map six-bit values through Char and Val.
 */
#include "codec/uuencode.h"

#include "codec/out_buffer.h"

namespace Jconvert {
namespace {

// Maps a six-bit value to its character: 0 gives the grave accent (96), 1 gives 33 and 63 gives
// 95. The line's length character is written without it, so a full line starts with 32 + 45.
inline unsigned char Char(unsigned v) { return v == 0 ? '`' : static_cast<unsigned char>(32 + v); }

// Value of a character: (c - 32) modulo 64, so "`" and " " both count 0.
inline unsigned Val(unsigned char c) { return (c - 32u) & 63u; }

}  // namespace

std::string EncodeUU(std::string_view data, std::string_view lineBreak) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    const std::size_t lines = n / 45 + 2;
    // Upper bound: four characters per started group of three, plus a length character and a break
    // per line, with room for the closing line and one spare. For example, n = 46 with a two-byte
    // break gives 64 + 3 * 3 + 1 = 74, against 73 written.
    const std::size_t size = (n + 2) / 3 * 4 + lines * (1 + lineBreak.size()) + 1;
    codec::OutBuffer out(size);
    out.Reserve(size);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t len = n - i < 45 ? n - i : 45;
        out.Put(static_cast<unsigned char>(32 + len));
        const std::size_t end = i + len;
        for (; i + 3 <= end; i += 3) {
            // Three bytes form one 24-bit word, which is cut into four six-bit values from the
            // top. For example, 0x43 0x61 0x74 give 16, 54, 5 and 52.
            const unsigned w = (s[i] << 16) | (s[i + 1] << 8) | s[i + 2];
            out.Put(Char(w >> 18), Char((w >> 12) & 63), Char((w >> 6) & 63));
            out.Put(Char(w & 63));
        }
        // With one byte left, its high six bits are written, then its low two bits shifted up,
        // then two padding characters so the group still has four.
        if (end - i == 1) {
            out.Put(Char(s[i] >> 2), Char((s[i] & 3) << 4));
            out.Put('`', '`');
        } else if (end - i == 2) {
            out.Put(Char(s[i] >> 2), Char(((s[i] & 3) << 4) | (s[i + 1] >> 4)),
                    Char((s[i + 1] & 15) << 2));
            out.Put('`');
        }
        i = end;
        // Only a full line is broken here. The append after the loop ends a short last line, or
        // gives the empty line when the length is a multiple of 45.
        if (len == 45) out.Append(lineBreak.data(), lineBreak.size());
    }
    // The end of the last line (empty when the length is a multiple of 45), then "`".
    out.Append(lineBreak.data(), lineBreak.size());
    out.Put('`');
    out.Append(lineBreak.data(), lineBreak.size());
    return out.Finish();
}

std::string DecodeUU(std::string_view text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Three bytes per four characters, plus room for a trailing partial group.
    codec::OutBuffer out(n / 4 * 3 + 3);
    out.Reserve(n / 4 * 3 + 3);
    long count = 0;  // bytes still owed by the current line; may go negative
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        // A break resets the count, so the next character is read as a length character; CR LF
        // simply resets twice.
        if (c == '\r' || c == '\n') {
            count = 0;
            ++i;
            continue;
        }
        if (count == 0) {
            // Both "`" and a space give 0, so the next character is taken as a length character
            // again.
            count = c == '`' ? 0 : static_cast<long>(c) - 32;
            ++i;
            continue;
        }
        const std::size_t have = n - i < 4 ? n - i : 4;
        unsigned w = 0;
        // Characters missing at the end of the text count as 0, so the word keeps its four-value
        // layout.
        for (std::size_t k = 0; k < 4; ++k) w = (w << 6) | (k < have ? Val(s[i + k]) : 0);
        // For example, length character 36 gives count 4: the first group gives 3 bytes and the
        // second gives 1, with the count going 4, 1, -2.
        std::size_t bytes = count <= 1 ? 1 : count == 2 ? 2 : 3;
        if (bytes > have - 1) bytes = have - 1;  // a group cut off by the end of the text
        if (bytes >= 1) out.Put(w >> 16);
        if (bytes >= 2) out.Put((w >> 8) & 0xFF);
        if (bytes >= 3) out.Put(w & 0xFF);
        count -= 3;
        // Advancing by have rather than 4 stops exactly at the end of the text.
        i += have;
    }
    return out.Finish();
}

}  // namespace Jconvert
