// Scanning for runs of plain 7-bit bytes, shared by the converters.

#include "codec/unicode_sink.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace charset::detail {

// Stops at the first NUL, byte of 0x80 or above, or stop byte, and returns the count of bytes
// before it.
std::size_t PlainRun(const unsigned char* p, const unsigned char* end, unsigned char stop) {
    const unsigned char* q = p;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i stopv = _mm_set1_epi8(static_cast<char>(stop));
    while (end - q >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // The high bits of the bytes give the 0x80-and-above hits, and the compares add NUL and
        // stop, so ctz of the mask is the first stopping byte in the block.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v)) |
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) |
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, stopv)));
        if (mask != 0) return static_cast<std::size_t>(q - p) + __builtin_ctz(mask);
        q += 16;
    }
#endif
    while (q < end && *q != 0 && *q < 0x80 && *q != stop) ++q;
    return static_cast<std::size_t>(q - p);
}

}  // namespace charset::detail
