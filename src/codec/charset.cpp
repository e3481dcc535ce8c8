// Charset detection of received text, and the two entry points that convert to Shift_JIS.

#include "codec/charset.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "codec/sjis_bytes.h"
#include "codec/unicode_sink.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace charset {

namespace {

using Jconvert::IsSjisLead;
using Jconvert::IsSjisTrail;

constexpr unsigned char kEsc = 0x1B;

inline bool IsBase64(unsigned b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' ||
           b == '/';
}

// The "odd high byte" flag of position i holding b, for positions that are examined.
inline bool OddHigh(std::size_t i, unsigned b, std::size_t last) {
    return (i & 1) != 0 && b >= 0xA0 && b <= 0xF7 && i <= last;
}

// Number of leading bytes of [p, p + n) that are 0x01-0x7F and neither (when watch_esc) ESC
// nor (when watch_plus) "+", in whole blocks of 16.
inline std::size_t QuietBlocks(const unsigned char* p, std::size_t n, bool watch_plus,
                               bool watch_esc) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i esc = _mm_set1_epi8(watch_esc ? kEsc : 0);
    const __m128i plus = _mm_set1_epi8(watch_plus ? '+' : watch_esc ? kEsc : 0);
    while (k + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, esc)),
                                   _mm_cmpeq_epi8(v, plus));
        if ((_mm_movemask_epi8(v) | _mm_movemask_epi8(bad)) != 0) break;
        k += 16;
    }
#else
    while (k + 16 <= n) {
        std::size_t j = 0;
        for (; j < 16; ++j) {
            unsigned b = p[k + j];
            if (b == 0 || b >= 0x80 || (watch_esc && b == kEsc) || (watch_plus && b == '+'))
                break;
        }
        if (j != 16) break;
        k += 16;
    }
#endif
    return k;
}

// Byte classes for the counting tests.
enum : unsigned char { kU8Lead = 1, kU8Cont = 2, kSjisLead = 4, kSjisTrail = 8, kEuc = 16 };
struct ClassTable {
    unsigned char c[256] = {};
    constexpr ClassTable() {
        for (unsigned b = 0; b < 256; ++b) {
            c[b] = static_cast<unsigned char>(
                ((b & 0xC0) == 0xC0 ? kU8Lead : 0) | ((b & 0xC0) == 0x80 ? kU8Cont : 0) |
                (IsSjisLead(b) ? kSjisLead : 0) | (IsSjisTrail(b) ? kSjisTrail : 0) |
                (b >= 0xA1 && b <= 0xFE ? kEuc : 0));
        }
    }
    constexpr unsigned operator[](unsigned b) const { return c[b]; }
};
constexpr ClassTable kClass;

// What the 16 positions of a block starting at p hold, one bit per position: a UTF-8
// three-byte character starts there (lead byte and two continuation bytes), a Shift_JIS pair
// starts there (lead byte and trail byte), an EUC-JP pair starts there (two bytes 0xA1-0xFE).
// The tests of the last positions read up to two bytes past the block.
struct BlockMasks {
    std::uint32_t utf8_start, sjis, euc;
    bool ascii;  // every byte of the block is below 0x80
};

#if defined(__SSE2__)
// Bytes of v in [lo, hi], as 0xFF.
inline __m128i InRange(__m128i v, unsigned char lo, unsigned char hi) {
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
}
inline __m128i Top2(__m128i v, unsigned char bits) {
    return _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                          _mm_set1_epi8(static_cast<char>(bits)));
}
inline std::uint32_t Mask(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
#endif

// Fills m for the block at p; false when the block holds a NUL or ESC byte.
inline bool ClassifyBlock(const unsigned char* p, BlockMasks& m) {
#if defined(__SSE2__)
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v0, _mm_setzero_si128()),
                                      _mm_cmpeq_epi8(v0, _mm_set1_epi8(kEsc)));
    if (Mask(stop) != 0) return false;
    m.ascii = Mask(v0) == 0;
    if (m.ascii) return true;
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    m.utf8_start =
        Mask(_mm_and_si128(Top2(v0, 0xC0), _mm_and_si128(Top2(v1, 0x80), Top2(v2, 0x80))));
    const __m128i lead = _mm_or_si128(InRange(v0, 0x81, 0x9F), InRange(v0, 0xE0, 0xFC));
    const __m128i trail =
        _mm_andnot_si128(_mm_cmpeq_epi8(v1, _mm_set1_epi8(0x7F)), InRange(v1, 0x40, 0xFC));
    m.sjis = Mask(_mm_and_si128(lead, trail));
    m.euc = Mask(_mm_and_si128(InRange(v0, 0xA1, 0xFE), InRange(v1, 0xA1, 0xFE)));
#else
    std::uint32_t u = 0, s = 0, e = 0;
    bool ascii = true;
    for (int k = 0; k < 16; ++k) {
        const unsigned b = p[k];
        if (b == 0 || b == kEsc) return false;
        ascii &= b < 0x80;
        const unsigned c0 = kClass[b], c1 = kClass[p[k + 1]], c2 = kClass[p[k + 2]];
        u |= ((c0 & kU8Lead) && (c1 & c2 & kU8Cont) ? 1u : 0u) << k;
        s |= ((c0 & kSjisLead) && (c1 & kSjisTrail) ? 1u : 0u) << k;
        e |= (c0 & c1 & kEuc ? 1u : 0u) << k;
    }
    m = BlockMasks{u, s, e, ascii};
#endif
    return true;
}

// The pending Shift_JIS and EUC-JP pairs over a group of four positions, each of a class
// 0 (inside a UTF-8 character), 1 (no pair starts), 2 (an EUC-JP pair starts) or 3 (a
// Shift_JIS pair starts). Indexed by the low class bits of the four positions, then the high
// bits four places up. Byte s of an entry is the outcome from state s (bit 0 a Shift_JIS
// pair pending, bit 1 an EUC-JP one): bits 0-1 the Shift_JIS pairs counted, bits 3-4 the
// state after the group, bits 5-6 the EUC-JP pairs counted.
struct GroupTable {
    std::uint32_t entry[256] = {};
    constexpr GroupTable() {
        for (unsigned index = 0; index < 256; ++index) {
            for (unsigned start = 0; start < 4; ++start) {
                bool sjis_pending = (start & 1) != 0, euc_pending = (start & 2) != 0;
                unsigned n_sjis = 0, n_euc = 0;
                for (unsigned k = 0; k < 4; ++k) {
                    const unsigned cls = (index >> k & 1) | (index >> (k + 4) & 1) << 1;
                    if (cls == 0) continue;
                    if (!sjis_pending && cls == 3) {
                        ++n_sjis;
                        sjis_pending = true;
                    } else if (sjis_pending) {
                        sjis_pending = false;
                    } else if (!euc_pending && cls == 2) {
                        ++n_euc;
                        euc_pending = true;
                    } else {
                        euc_pending = false;
                    }
                }
                const unsigned state = (sjis_pending ? 1u : 0u) | (euc_pending ? 2u : 0u);
                entry[index] |= (n_sjis | state << 3 | n_euc << 5) << (8 * start);
            }
        }
    }
    constexpr std::uint32_t operator[](unsigned i) const { return entry[i]; }
};
constexpr GroupTable kGroups;

// The four nibbles of a 16-bit x, each in the low half of its own byte.
inline std::uint32_t Nibbles(std::uint32_t x) {
    x = (x | x << 8) & 0x00FF00FF;
    return (x | x << 4) & 0x0F0F0F0F;
}

// Set bits of every byte value (the x86-64 baseline has no population count instruction).
struct BitCountTable {
    unsigned char n[256] = {};
    constexpr BitCountTable() {
        for (unsigned b = 1; b < 256; ++b) n[b] = static_cast<unsigned char>(n[b >> 1] + (b & 1));
    }
    constexpr unsigned operator[](unsigned b) const { return n[b]; }
};
constexpr BitCountTable kBitCount;

// Counters and flags of one detection run.
struct Detector {
    std::size_t utf16_breaks = 0, jis = 0, utf8 = 0, sjis = 0, euc = 0;
    unsigned utf8_pending = 0;
    bool sjis_pending = false, euc_pending = false;
    bool nul_seen = false, high_seen = false, odd_high = false;
    bool utf7_valid = true, in_utf7 = false;

    // One position; false when the text is found to be non-text at once.
    inline bool Step(std::size_t i, unsigned b, unsigned b1, unsigned b2, unsigned b3) {
        bool even = (i & 1) == 0;
        if (even && b == 0 && b1 == 0) return false;
        if (b == 0) nul_seen = true;
        if (b > 0x80) high_seen = true;
        if (even && (b == '\r' || b == '\n') && b1 == 0) {
            ++utf16_breaks;
        } else if (!even && b >= 0xA0 && b <= 0xF7) {
            odd_high = true;
        }
        if (!nul_seen && !high_seen && utf7_valid) {
            if (!in_utf7) {
                in_utf7 = b == '+';
            } else if (b == '-') {
                in_utf7 = false;
            } else if (!IsBase64(b)) {
                utf7_valid = false;
            }
        }
        if (nul_seen) return true;
        if (b == kEsc && b1 == '$' &&
            (b2 == 0x40 || b2 == 'B' || (b2 == '(' && (b3 == 'O' || b3 == 'Q' || b3 == 'P')))) {
            ++jis;
            return true;
        }
        if (utf8_pending == 0 && (b & 0xC0) == 0xC0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            ++utf8;
            utf8_pending = 2;
            return true;
        }
        if (utf8_pending != 0) {
            --utf8_pending;
            return true;
        }
        if (!sjis_pending && IsSjisLead(b) && IsSjisTrail(b1)) {
            ++sjis;
            sjis_pending = true;
            return true;
        }
        if (sjis_pending) {
            sjis_pending = false;
            return true;
        }
        if (!euc_pending && b >= 0xA1 && b <= 0xFE && b1 >= 0xA1 && b1 <= 0xFE) {
            ++euc;
            euc_pending = true;
            return true;
        }
        euc_pending = false;
        return true;
    }

    // One position of the scan once an odd high byte has been seen (so the text cannot be
    // UTF-16 and UTF-7 is no longer checked), for a byte that is neither NUL nor ESC: only the
    // three character counts change. Returns the next position; a counted UTF-8 character is
    // taken whole. REQUIRES: i + 3 < the bytes available at p.
    std::size_t SettledStep(const unsigned char* p, std::size_t i) {
        const unsigned b = p[i];
        if (utf8_pending != 0) {
            --utf8_pending;
            return i + 1;
        }
        if (b >= 0x80) {
            const unsigned c0 = kClass[b], c1 = kClass[p[i + 1]], c2 = kClass[p[i + 2]];
            if ((c0 & kU8Lead) && (c1 & c2 & kU8Cont)) {
                ++utf8;  // the two continuation bytes are skipped whole
                return i + 3;
            }
            if (!sjis_pending && (c0 & kSjisLead) && (c1 & kSjisTrail)) {
                ++sjis;
                sjis_pending = true;
                return i + 1;
            }
            if (sjis_pending) {
                sjis_pending = false;
            } else if (!euc_pending && (c0 & c1 & kEuc)) {
                ++euc;
                euc_pending = true;
            } else {
                euc_pending = false;
            }
            return i + 1;
        }
        if (sjis_pending)
            sjis_pending = false;
        else
            euc_pending = false;
        return i + 1;
    }

    // The same scan over [i, end): stops at a NUL or ESC byte (left for Step) or at end;
    // returns the position reached. Whole blocks of 16 positions go through Blocks.
    // REQUIRES: odd_high, !nul_seen, and end + 3 <= the bytes available at p.
    std::size_t Settled(const unsigned char* p, std::size_t i, std::size_t end) {
        for (;;) {
            if (utf8_pending == 0) i = Blocks(p, i, end);
            // The rest of the text, or the block that holds a NUL or ESC.
            const std::size_t limit = std::min(end, i + 16);
            while (i < limit) {
                if (p[i] == 0 || p[i] == kEsc) return i;
                i = SettledStep(p, i);
            }
            if (i >= end) return i;
        }
    }

    // Settled over whole blocks of 16 positions that hold no NUL or ESC byte, from a position
    // with no UTF-8 character pending. Returns the position of the first block that holds a
    // NUL or ESC, or that would pass end.
    //
    // The counting runs in two passes per block. UTF-8 three-byte characters never overlap
    // (their second and third bytes cannot start one), so every start is counted and the
    // positions they cover are known from the bytes alone. The positions left over see the
    // Shift_JIS and EUC-JP tests; each falls into one of four classes: inside a UTF-8
    // character (changes nothing), a Shift_JIS pair starts here, an EUC-JP pair starts here,
    // neither. The two pending flags then run through a table of every group of four classes,
    // which gives, for each of the four flag states, the state after the group and the pairs
    // counted in it.
    std::size_t Blocks(const unsigned char* p, std::size_t i, std::size_t end) {
        unsigned state = (sjis_pending ? 1u : 0u) | (euc_pending ? 2u : 0u);
        unsigned shift = state * 8;  // the byte of a kGroups entry for this state
        std::uint32_t covered = 0;   // positions 0 and 1 of the block inside a UTF-8 character
        std::size_t n_utf8 = 0, n_sjis = 0, n_euc = 0;
        while (end - i >= 16) {
            BlockMasks m;
            if (!ClassifyBlock(p + i, m)) break;
            if (m.ascii) {
                // No multi-byte start: whatever was pending is cleared by two plain bytes.
                shift = 0;
                covered = 0;
                i += 16;
                continue;
            }
            const std::uint32_t u = m.utf8_start;
            const std::uint32_t inside = (u | u << 1 | u << 2 | covered) & 0xFFFF;
            covered = (u << 1 | u << 2) >> 16;
            n_utf8 += kBitCount[u & 0xFF] + kBitCount[u >> 8];
            const std::uint32_t open = ~inside & 0xFFFF;
            const std::uint32_t lo = open & (m.sjis | ~m.euc);  // N or S
            const std::uint32_t hi = open & (m.sjis | m.euc);   // E or S
            // Byte g: the kGroups index of positions 4g to 4g + 3.
            const std::uint32_t index = Nibbles(lo) | Nibbles(hi) << 4;
            const unsigned v0 = kGroups[index & 0xFF] >> shift;
            const unsigned v1 = kGroups[(index >> 8) & 0xFF] >> (v0 & 0x18);
            const unsigned v2 = kGroups[(index >> 16) & 0xFF] >> (v1 & 0x18);
            const unsigned v3 = kGroups[index >> 24] >> (v2 & 0x18);
            shift = v3 & 0x18;
            // At most 8 pairs of each code in a block: the two sums stay in their bits.
            const unsigned pairs = (v0 & 0x63) + (v1 & 0x63) + (v2 & 0x63) + (v3 & 0x63);
            n_sjis += pairs & 0x1F;
            n_euc += pairs >> 5;
            i += 16;
        }
        utf8 += n_utf8;
        sjis += n_sjis;
        euc += n_euc;
        state = shift / 8;
        sjis_pending = (state & 1) != 0;
        euc_pending = (state & 2) != 0;
        utf8_pending = (covered & 1) + (covered >> 1);  // covered is 0, 1 or 3
        return i;
    }

    // True when a plain 7-bit byte (not NUL, not ESC, followed by a byte that is not NUL)
    // changes nothing here: nothing pending and no UTF-7 section being checked. Once an
    // ISO-2022-JP escape has been counted the answer is JIS unless a NUL byte turns up, so
    // neither UTF-7 nor further escapes matter.
    bool Quiet() const {
        return utf8_pending == 0 && !sjis_pending && !euc_pending && !nul_seen &&
               (high_seen || !utf7_valid || !in_utf7 || jis != 0);
    }
    // When UTF-7 sections are still checked, a "+" would open one.
    bool WatchPlus() const { return !high_seen && utf7_valid && jis == 0; }
    // Until the first ISO-2022-JP escape is counted, ESC bytes are looked at.
    bool WatchEsc() const { return jis == 0; }

    Charset Decide() const {
        if (utf16_breaks != 0 && !odd_high) return CS_UTF16;
        if (nul_seen) return CS_NONTEXT;
        if (jis != 0) return CS_JIS;
        if (utf8 > sjis && utf8 > euc) return CS_UTF8;
        if (sjis > utf8 && sjis > euc) return CS_SJIS;
        if (euc > utf8 && euc > sjis) return CS_EUC;
        if (utf8 == 0 && sjis == 0 && euc == 0) return utf7_valid ? CS_UTF7 : CS_ASCII;
        return CS_UNDECIDED;
    }
};

}  // namespace

namespace {

// DetectCharset, leaving its counts in d.
Charset Detect(std::string_view buffer, std::size_t length, Detector& d) {
    if (length > buffer.size()) length = buffer.size();
    if (length < 2) return CS_UNDECIDED;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    const std::size_t avail = buffer.size();
    const std::size_t last = length - 2;  // the last position examined
    std::size_t i = 0;
    // Positions whose three look-ahead bytes lie inside the buffer.
    const std::size_t inner_end = avail >= 3 ? std::min(last + 1, avail - 3) : 0;
    while (i < inner_end) {
        if (d.odd_high && !d.nul_seen) {
            i = d.Settled(p, i, inner_end);
            if (i >= inner_end) break;
            // A NUL or ESC byte: the general step below.
        } else if (d.Quiet()) {
            // Skip whole blocks of plain bytes; the byte after a block must not be NUL (a CR or
            // LF before a NUL counts as a UTF-16 line break).
            std::size_t k = QuietBlocks(p + i, inner_end - i, d.WatchPlus(), d.WatchEsc());
            if (k != 0) {
                if (p[i + k] == 0) k -= 16;
                i += k;
                if (k != 0) continue;
            }
        }
        unsigned b = p[i], b1 = p[i + 1], b2 = p[i + 2], b3 = p[i + 3];
        if (b >= 0x81 && !d.nul_seen && d.utf8_pending == 0) {
            // Multi-byte characters taken whole. The bytes after a counted character skip every
            // test but the UTF-16 ones, of which only "odd high byte" can apply to them.
            if ((b & 0xC0) == 0xC0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
                d.high_seen = true;
                ++d.utf8;
                d.odd_high |=
                    OddHigh(i, b, last) | OddHigh(i + 1, b1, last) | OddHigh(i + 2, b2, last);
                i += 3;
                continue;
            }
            // A Shift_JIS pair, unless its trail byte starts a UTF-8 character.
            if (!d.sjis_pending && IsSjisLead(b) && IsSjisTrail(b1) &&
                !((b1 & 0xC0) == 0xC0 && (b2 & 0xC0) == 0x80 && (b3 & 0xC0) == 0x80)) {
                d.high_seen = true;
                ++d.sjis;
                d.odd_high |= OddHigh(i, b, last) | OddHigh(i + 1, b1, last);
                i += 2;
                continue;
            }
        }
        if (!d.Step(i, b, b1, b2, b3)) return CS_NONTEXT;
        ++i;
    }
    auto at = [&](std::size_t k) -> unsigned { return k < avail ? p[k] : 0; };
    for (; i <= last; ++i) {
        if (!d.Step(i, p[i], at(i + 1), at(i + 2), at(i + 3))) return CS_NONTEXT;
    }
    return d.Decide();
}

}  // namespace

Charset DetectCharset(std::string_view buffer, std::size_t length) {
    Detector d;
    return Detect(buffer, length, d);
}

Charset detail::DetectCharset(std::string_view buffer, std::size_t length, DetectCounts& counts) {
    Detector d;
    const Charset charset = Detect(buffer, length, d);
    counts = DetectCounts{d.utf8, d.sjis, d.euc};
    return charset;
}

void ConvertTextToSjis(std::string& text) {
    try {
        // The last byte takes part in detection only as look-ahead.
        Charset code = text.empty() ? CS_UNDECIDED : DetectCharset(text, text.size() - 1);
        switch (code) {
            case CS_JIS:
                detail::Iso2022ToSjisInPlace(text);
                break;
            case CS_EUC:
                detail::EucToSjisInPlace(text);
                break;
            case CS_UTF8:
                detail::Utf8ToSjisInPlace(text);
                break;
            case CS_UTF16:
                text = detail::Utf16leToSjisString(text);
                break;
            case CS_SJIS:
                detail::SjisToSjisInPlace(text);
                break;
            default:
                text.resize(detail::UpToNul(text).size());
                break;
        }
    } catch (const std::bad_alloc&) {
        text = "Failed get text";
    }
}

void ConvertBufferToSjis(std::string& buffer, Charset charset) {
    switch (charset) {
        case CS_JIS:
            detail::Iso2022ToSjisInPlace(buffer);
            break;
        case CS_EUC:
            detail::EucToSjisInPlace(buffer);
            break;
        case CS_UTF8:
            detail::Utf8ToSjisInPlace(buffer);
            break;
        case CS_SJIS:
            detail::SjisToSjisInPlace(buffer);
            break;
        default:
            break;
    }
}

}  // namespace charset
