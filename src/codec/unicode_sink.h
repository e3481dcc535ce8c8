#pragma once
// Internal to the charset converters: where converted Shift_JIS bytes go, and the one-pass
// converters that ConvertTextToSjis and ConvertBufferToSjis use.
//
// A sink takes whole characters. Put1/Put2/PutRun return false when the character (run)
// does not fit; the converter then stops. Three sinks share the shape:
//   CountSink     counts only (the "no output buffer" call);
//   BoundedSink   the (output, size) convention: a character is written only while the
//                 running length stays below size, leaving room for the terminator;
//   UncheckedSink writes into a buffer that the caller sized for the worst case;
//   InPlaceSink   writes over the source itself, behind the converter's read position.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/charset.h"
#include "codec/ucs_sjis_table.h"

namespace charset::detail {

struct CountSink {
    std::size_t len = 0;
    bool Put1(unsigned char) {
        ++len;
        return true;
    }
    bool Put2(unsigned char, unsigned char) {
        len += 2;
        return true;
    }
    bool PutRun(const unsigned char*, std::size_t n) {
        len += n;
        return true;
    }
};

struct BoundedSink {
    char* out;
    std::size_t size;
    std::size_t len = 0;
    bool Put1(unsigned char c) {
        if (len + 1 >= size) return false;
        out[len++] = static_cast<char>(c);
        return true;
    }
    bool Put2(unsigned char lead, unsigned char trail) {
        if (len + 2 >= size) return false;
        out[len] = static_cast<char>(lead);
        out[len + 1] = static_cast<char>(trail);
        len += 2;
        return true;
    }
    bool PutRun(const unsigned char* p, std::size_t n) {
        std::size_t room = len + 1 < size ? size - 1 - len : 0;
        std::size_t k = n < room ? n : room;
        std::memcpy(out + len, p, k);
        len += k;
        return k == n;
    }
};

struct UncheckedSink {
    char* out;
    std::size_t len = 0;
    bool Put1(unsigned char c) {
        out[len++] = static_cast<char>(c);
        return true;
    }
    bool Put2(unsigned char lead, unsigned char trail) {
        out[len] = static_cast<char>(lead);
        out[len + 1] = static_cast<char>(trail);
        len += 2;
        return true;
    }
    bool PutRun(const unsigned char* p, std::size_t n) {
        std::memcpy(out + len, p, n);
        len += n;
        return true;
    }
};

// The output of a conversion written over its own source. Valid while every character
// gives no more bytes than it takes and is written after it is read (the converters check
// the one case where that does not hold); runs may overlap their source.
struct InPlaceSink : UncheckedSink {
    const unsigned char* stopped = nullptr;  // where a converter stopped to avoid overtaking
    bool PutRun(const unsigned char* p, std::size_t n) {
        if (out + len != reinterpret_cast<const char*>(p)) std::memmove(out + len, p, n);
        len += n;
        return true;
    }
};

// PutSjisChar for a sink: two bytes from 0x100 on, one byte otherwise, 0 as "?", nothing for
// kSjisDropped.
template <class Sink>
inline bool PutCode(Sink& sink, SjisCode code) {
    if (code >= 0x100) {
        if (code == kSjisDropped) return true;
        return sink.Put2(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code));
    }
    return sink.Put1(code ? static_cast<unsigned char>(code) : '?');
}

// Runs a sink-templated converter under the public (output, source, size) convention.
template <class Run>
inline std::ptrdiff_t WithOutputConvention(char* output, std::size_t size, Run run) {
    if (output == nullptr) {
        CountSink sink;
        run(sink);
        return static_cast<std::ptrdiff_t>(sink.len);
    }
    if (size == 0) return -1;
    BoundedSink sink{output, size};
    bool complete = run(sink);
    output[sink.len] = '\0';
    return complete ? static_cast<std::ptrdiff_t>(sink.len) : -1;
}

// The source up to its first NUL byte.
inline std::string_view UpToNul(std::string_view s) {
    std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Length of the run of bytes 0x01-0x7F other than stop at the start of [p, end).
std::size_t PlainRun(const unsigned char* p, const unsigned char* end, unsigned char stop);

// One-pass conversions of a whole text to Shift_JIS in place (the result the two-call
// protocol would give with a large enough buffer). Utf8ToSjisInPlace may throw
// std::bad_alloc, the others do not allocate.
void Iso2022ToSjisInPlace(std::string& text);
void EucToSjisInPlace(std::string& text);
// Text taken for Shift_JIS: pairs that code page 932 defines and single bytes stay byte for
// byte; any other pair is read as Shift_JIS-2004 (kSjisReceived).
void SjisToSjisInPlace(std::string& text);
void Utf8ToSjisInPlace(std::string& text);
// Bytes read as 16-bit little-endian units; an odd last byte is a unit with high byte 0.
std::string Utf16leToSjisString(std::string_view bytes);

}  // namespace charset::detail
