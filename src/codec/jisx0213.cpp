// JIS X 0208 / JIS X 0213 / JIS X 0212 codes to code page 932, the two JIS-based charsets that
// carry them (ISO-2022-JP with its extensions, and EUC-JP), and received Shift_JIS text.

#include <cstring>

#include "codec/charset.h"
#include "codec/sjis_bytes.h"
#include "codec/ucs_sjis_table.h"
#include "codec/unicode_sink.h"

namespace charset {

namespace {

constexpr bool IsJisByte(unsigned b) { return b >= 0x21 && b <= 0x7E; }

// Plane 2 rows of JIS X 0213 as Shift_JIS-2004 places them (Annex 1): rows 1, 3-5, 8 and
// 12-15 take the places of the virtual rows 95-103, rows 78-94 those of 104-120.
constexpr unsigned Plane2Row(unsigned j1) {
    if (j1 == 0x21 || (j1 >= 0x23 && j1 <= 0x25)) return j1 + 0x5E;
    if (j1 == 0x28 || (j1 >= 0x2C && j1 <= 0x2F)) return j1 + 0x58;
    if (j1 >= 0x6E) return j1 + 0x1A;
    return 0;
}

constexpr SjisCode JisArithmetic(unsigned j1, unsigned j2) {
    unsigned s2 = (j1 & 1) ? j2 + 0x1F : j2 + 0x7D;
    if (s2 >= 0x7F) ++s2;
    unsigned s1 = (j1 - 0x21) / 2 + 0x81;
    if (s1 > 0x9F) s1 += 0x40;
    return static_cast<SjisCode>(s1 << 8 | s2);
}

// The same arithmetic as tables, for the runs of pairs: the lead byte of each JIS row byte
// (0 outside 0x21-0x7E) and the trail byte of each cell byte, for odd and even rows.
struct PairTables {
    unsigned char lead[256] = {};
    unsigned char trail[2][256] = {};
    constexpr PairTables() {
        for (unsigned j = 0x21; j <= 0x7E; ++j) {
            lead[j] = static_cast<unsigned char>(JisArithmetic(j, 0x21) >> 8);
            trail[1][j] = static_cast<unsigned char>(JisArithmetic(0x21, j));
            trail[0][j] = static_cast<unsigned char>(JisArithmetic(0x22, j));
        }
    }
};
constexpr PairTables kPair;

// Plane-1 pairs (JIS X 0208 and JIS X 0213 plane 1) from p while both bytes are 0x21-0x7E,
// each through the pair table of its set at its Shift_JIS-2004 place. Returns the position
// after the last pair taken, or nullptr when the sink refused one.
template <class Sink>
inline const unsigned char* Plane1Pairs(Sink& sink, const unsigned char* p,
                                        const unsigned char* end, unsigned char mask,
                                        const std::uint16_t (&table)[60][189]) {
    while (end - p >= 2) {
        unsigned j1 = p[0] & mask, j2 = p[1] & mask;
        unsigned lead = kPair.lead[j1], trail = kPair.trail[j1 & 1][j2];
        if (lead == 0 || trail == 0 || (mask == 0x7F && p[0] < 0xA1)) break;
        if (!detail::PutCode(sink, tables::LookupPair(table, lead, trail))) return nullptr;
        p += 2;
    }
    return p;
}

// The code of a JIS X 0208 (or, where JIS X 0208 leaves it empty, JIS X 0213 plane 1) code
// received under a JIS X 0208 designation or as an EUC-JP pair: the code page 932 code at its
// Shift_JIS place where code page 932 defines one, else that of the JIS X 0213 character.
SjisCode ReceivedJisCode(std::uint16_t code) {
    const SjisCode s = JisToSjisCode(code, 1);
    return s ? tables::LookupPair(tables::kSjisReceived, s >> 8, s & 0xFF) : 0;
}

// The ISO-2022-JP modes.
enum class Mode { kAscii, kRoman, kKatakana, kJisx0208, kPlane1, kPlane2, kJisx0212 };

template <class Sink>
bool RunIso2022(Sink& sink, std::string_view source) {
    const auto* p = reinterpret_cast<const unsigned char*>(source.data());
    const auto* end = p + source.size();
    Mode mode = Mode::kAscii;
    while (p < end) {
        if (mode == Mode::kAscii) {
            std::size_t n = detail::PlainRun(p, end, 0x1B);
            if (n != 0) {
                if (!sink.PutRun(p, n)) return false;
                p += n;
                if (p == end) break;
            }
        }
        unsigned b = *p;
        std::size_t left = static_cast<std::size_t>(end - p);
        if (b == 0x1B && left >= 3) {
            unsigned b1 = p[1], b2 = p[2];
            if (b1 == '$' && b2 == '(' && left >= 4 &&
                (p[3] == 'O' || p[3] == 'Q' || p[3] == 'P' || p[3] == 'D')) {
                mode = p[3] == 'P'   ? Mode::kPlane2
                       : p[3] == 'D' ? Mode::kJisx0212
                                     : Mode::kPlane1;
                p += 4;
                continue;
            }
            if (b1 == '$' && (b2 == 0x40 || b2 == 'B')) {
                mode = Mode::kJisx0208;
                p += 3;
                continue;
            }
            if (b1 == '(' && (b2 == 'B' || b2 == 'J' || b2 == 'I')) {
                mode = b2 == 'B' ? Mode::kAscii : b2 == 'J' ? Mode::kRoman : Mode::kKatakana;
                p += 3;
                continue;
            }
        }
        if (b == 0x0F && mode == Mode::kKatakana) {
            mode = Mode::kRoman;
            ++p;
            continue;
        }
        if (b == 0x0E && mode == Mode::kRoman) {
            mode = Mode::kKatakana;
            ++p;
            continue;
        }
        if (!IsJisByte(b) || mode == Mode::kAscii || mode == Mode::kRoman) {
            if (!sink.Put1(static_cast<unsigned char>(b))) return false;
            ++p;
            continue;
        }
        if (mode == Mode::kKatakana) {
            if (!sink.Put1(static_cast<unsigned char>(b + 0x80))) return false;
            ++p;
            continue;
        }
        // A two-byte set. Runs of pairs are the common case.
        if (mode == Mode::kJisx0208 || mode == Mode::kPlane1) {
            const unsigned char* q =
                Plane1Pairs(sink, p, end, 0xFF,
                            mode == Mode::kPlane1 ? tables::kSjis2004 : tables::kSjisReceived);
            if (q == nullptr) return false;
            if (q != p) {
                p = q;
                continue;
            }
        }
        if (left < 2) {
            return sink.Put1('?');
        }
        std::uint16_t code = static_cast<std::uint16_t>(b << 8 | p[1]);
        SjisCode s = mode == Mode::kJisx0212 ? Jisx0212ToSjisCode(code)
                     : mode == Mode::kPlane2 ? Jisx0213ToSjisCode(code, 2)
                     : mode == Mode::kPlane1 ? Jisx0213ToSjisCode(code, 1)
                                             : ReceivedJisCode(code);
        if (!detail::PutCode(sink, s)) return false;
        p += 2;
    }
    return true;
}

template <class Sink>
bool RunEuc(Sink& sink, std::string_view source) {
    const auto* p = reinterpret_cast<const unsigned char*>(source.data());
    const auto* end = p + source.size();
    while (p < end) {
        unsigned b = *p;
        if (b < 0x80) {
            std::size_t n = detail::PlainRun(p, end, 0);
            if (n == 0) n = 1;  // not reached: the source holds no NUL
            if (!sink.PutRun(p, n)) return false;
            p += n;
            continue;
        }
        std::size_t left = static_cast<std::size_t>(end - p);
        if (b >= 0xA1) {
            const unsigned char* q = Plane1Pairs(sink, p, end, 0x7F, tables::kSjisReceived);
            if (q == nullptr) return false;
            if (q != p) {
                p = q;
                continue;
            }
            if (left < 2) {
                return sink.Put1('?');
            }
            unsigned j1 = b & 0x7F, j2 = p[1] & 0x7Fu;
            SjisCode s = ReceivedJisCode(static_cast<std::uint16_t>(j1 << 8 | j2));
            if (!detail::PutCode(sink, s)) return false;
            p += 2;
        } else if (b == 0x8F) {
            if (left < 3) {
                return sink.Put1('?');
            }
            std::uint16_t code = static_cast<std::uint16_t>((p[1] & 0x7F) << 8 | (p[2] & 0x7F));
            // The rows of JIS X 0213 plane 2 and those of JIS X 0212 do not overlap.
            SjisCode s = Plane2Row(p[1] & 0x7Fu) != 0 ? Jisx0213ToSjisCode(code, 2)
                                                      : Jisx0212ToSjisCode(code);
            if (!detail::PutCode(sink, s)) return false;
            p += 3;
        } else if (b == 0x8E) {
            if (left < 2) {
                return sink.Put1('?');
            }
            if (!sink.Put1(p[1])) return false;
            p += 2;
        } else {
            if (!sink.Put1(static_cast<unsigned char>(b))) return false;
            ++p;
        }
    }
    return true;
}

}  // namespace

SjisCode JisToSjisCode(std::uint16_t code, int plane) {
    unsigned j1 = code >> 8, j2 = code & 0xFF;
    if (!IsJisByte(j1) || !IsJisByte(j2)) return 0;
    if (plane == 2) {
        j1 = Plane2Row(j1);
        if (j1 == 0) return 0;
    } else if (plane != 1) {
        return 0;
    }
    return JisArithmetic(j1, j2);
}

SjisCode Jisx0213ToSjisCode(std::uint16_t code, int plane) {
    const SjisCode s = JisToSjisCode(code, plane);
    return s ? tables::LookupPair(tables::kSjis2004, s >> 8, s & 0xFF) : 0;
}

SjisCode Jisx0212ToSjisCode(std::uint16_t code) {
    unsigned row = code >> 8, cell = code & 0xFF;
    if (row < 0x22 || row > 0x6D || !IsJisByte(cell)) return 0;
    return tables::kJisx0212ToSjis[row - 0x22][cell - 0x21];
}

SjisCode SjisReceivedCode(SjisCode pair) {
    const unsigned lead = pair >> 8, trail = pair & 0xFF;
    if (!Jconvert::IsSjisLead(lead) || !Jconvert::IsSjisTrail(trail)) return 0;
    return tables::LookupPair(tables::kSjisReceived, lead, trail);
}

std::ptrdiff_t Iso2022ToSjis(char* output, std::string_view source, std::size_t size) {
    source = detail::UpToNul(source);
    return detail::WithOutputConvention(output, size,
                                        [&](auto& sink) { return RunIso2022(sink, source); });
}

std::ptrdiff_t EucToSjis(char* output, std::string_view source, std::size_t size) {
    source = detail::UpToNul(source);
    return detail::WithOutputConvention(output, size,
                                        [&](auto& sink) { return RunEuc(sink, source); });
}

namespace detail {

// Output never outgrows the source: a character of n bytes gives at most n bytes, written
// after it is read, and a character cut off by the end gives one "?".
void Iso2022ToSjisInPlace(std::string& text) {
    text.resize(UpToNul(text).size());
    InPlaceSink sink{{text.data()}};
    RunIso2022(sink, text);
    text.resize(sink.len);
}

void EucToSjisInPlace(std::string& text) {
    text.resize(UpToNul(text).size());
    InPlaceSink sink{{text.data()}};
    RunEuc(sink, text);
    text.resize(sink.len);
}

// Nothing is written until the first pair that changes; from there on every byte is moved
// behind the read position (a pair gives two bytes or one).
void SjisToSjisInPlace(std::string& text) {
    text.resize(UpToNul(text).size());
    auto* const base = reinterpret_cast<unsigned char*>(text.data());
    const unsigned char* p = base;
    const unsigned char* const end = base + text.size();
    unsigned char* out = base;  // equals p until the first change
    while (p < end) {
        std::size_t n = PlainRun(p, end, 0);
        if (n != 0) {
            if (out != p) std::memmove(out, p, n);
            out += n;
            p += n;
            continue;
        }
        const unsigned b = p[0];
        if (end - p >= 2 && Jconvert::IsSjisLead(b) && Jconvert::IsSjisTrail(p[1])) {
            const SjisCode code = tables::LookupPair(tables::kSjisReceived, b, p[1]);
            if (code == (b << 8 | p[1])) {
                if (out != p) {
                    out[0] = p[0];
                    out[1] = p[1];
                }
                out += 2;
            } else if (code >= 0x100) {
                out[0] = static_cast<unsigned char>(code >> 8);
                out[1] = static_cast<unsigned char>(code);
                out += 2;
            } else {
                *out++ = code ? static_cast<unsigned char>(code) : '?';
            }
            p += 2;
            continue;
        }
        *out++ = static_cast<unsigned char>(b);
        ++p;
    }
    text.resize(static_cast<std::size_t>(out - base));
}

}  // namespace detail
}  // namespace charset
