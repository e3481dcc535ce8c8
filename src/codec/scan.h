#pragma once
// Internal to the codec: word-at-a-time scans for the hot loops.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codec {

// Index of the first byte at or after i that is 0x80 or above, or n.
inline std::size_t SkipAscii(const unsigned char* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    while (i + 16 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(x));
        if (mask != 0) return i + __builtin_ctz(mask);
        i += 16;
    }
#else
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ull) break;
        i += 8;
    }
#endif
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

// Index of the first byte at or after i that is 0x00-0x07, ESC (0x1B) or 0x80 and above, or
// n: the bytes that can change the outcome of Japanese code detection.
inline std::size_t SkipPlainText(const unsigned char* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i eight = _mm_set1_epi8(8);
    const __m128i esc = _mm_set1_epi8(0x1B);
    while (i + 16 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Signed compare: 0x80-0xFF are negative, so "< 8" also catches every high byte.
        __m128i hit = _mm_or_si128(_mm_cmplt_epi8(x, eight), _mm_cmpeq_epi8(x, esc));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) return i + __builtin_ctz(mask);
        i += 16;
    }
#endif
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x08 || b == 0x1B || b >= 0x80) return i;
        ++i;
    }
    return i;
}

// True when one of the n bytes at s is 0x00-0x07 or 0xFF.
inline bool HasNonTextByte(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i seven = _mm_set1_epi8(7);
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, seven), x);
        __m128i hit = _mm_or_si128(low, _mm_cmpeq_epi8(x, ff));
        if (_mm_movemask_epi8(hit) != 0) return true;
    }
#endif
    for (; i < n; ++i)
        if (s[i] < 0x08 || s[i] == 0xFF) return true;
    return false;
}

inline const unsigned char* Bytes(const char* p) {
    return reinterpret_cast<const unsigned char*>(p);
}

}  // namespace codec
