// JIS X 0208 / JIS X 0213 / JIS X 0212 codes to code page 932, the two JIS-based charsets that
// carry them (ISO-2022-JP with its extensions, and EUC-JP), and received Shift_JIS text.

#include <cstring>

#include "codec/charset.h"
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

// Pairs of a two-byte JIS set from p while both bytes are JIS bytes (with the high bit
// cleared by mask: 0x7F for EUC-JP, whose lead byte must be 0xA1 or above, 0xFF for ISO-2022-JP),
// each looked up in table ([row - 0x21][cell - 0x21]). Returns the position after the last
// pair taken, or nullptr when the sink refused one.
template <class Sink>
inline const unsigned char* JisPairs(Sink& sink, const unsigned char* p, const unsigned char* end,
                                     unsigned char mask, const std::uint16_t (&table)[94][94]) {
    while (end - p >= 2) {
        const unsigned row = (p[0] & mask) - 0x21u, cell = (p[1] & mask) - 0x21u;
        if (row >= 94 || cell >= 94 || (mask == 0x7F && p[0] < 0xA1)) break;
        const SjisCode code = table[row][cell];
        if (code >= 0x100 && code != kSjisDropped) {
            if (!sink.Put2(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)))
                return nullptr;
        } else if (!detail::PutCode(sink, code)) {
            return nullptr;
        }
        p += 2;
    }
    return p;
}

// A JIS X 0208 code (ESC $ @, ESC $ B, an EUC-JP pair) to code page 932: the code page 932
// code at its Shift_JIS place where code page 932 defines one, else that of the JIS X 0213
// plane 1 character.
SjisCode ReceivedJisCode(std::uint16_t code) {
    const unsigned row = (code >> 8) - 0x21u, cell = (code & 0xFF) - 0x21u;
    return row < 94 && cell < 94 ? tables::kJisReceived[row][cell] : 0;
}

// JIS X 0208 as ISO-2022-JP's ESC $ @ and ESC $ B carry it: a code's code page 932 code where
// code page 932 defines its place (NEC row 13 and the NEC-selected IBM rows included), else
// no mapping ("?"). Unlike EUC-JP, whose undefined pairs are EUC-JIS-2004 taken for EUC-JP,
// ISO-2022-JP names JIS X 0213 with escapes of its own (ESC $ ( O, Q, P): a pair beyond JIS X
// 0208 after ESC $ B is a sender's own character, such as a carrier's emoji, and never a
// JIS X 0213 kanji.
struct Jis0208Table {
    std::uint16_t code[94][94];
};
const Jis0208Table& Iso2022Jis0208() {
    static const Jis0208Table table = [] {
        Jis0208Table t{};
        for (unsigned r = 0; r < 94; ++r)
            for (unsigned c = 0; c < 94; ++c) {
                const SjisCode received = tables::kJisReceived[r][c];
                t.code[r][c] = received == JisArithmetic(r + 0x21, c + 0x21) ? received : 0;
            }
        return t;
    }();
    return table;
}

SjisCode Iso2022JisCode(std::uint16_t code) {
    const unsigned row = (code >> 8) - 0x21u, cell = (code & 0xFF) - 0x21u;
    return row < 94 && cell < 94 ? Iso2022Jis0208().code[row][cell] : 0;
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
                mode = p[3] == 'P' ? Mode::kPlane2 : p[3] == 'D' ? Mode::kJisx0212 : Mode::kPlane1;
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
        if (mode == Mode::kJisx0208 || mode == Mode::kPlane1 || mode == Mode::kPlane2) {
            const unsigned char* q =
                JisPairs(sink, p, end, 0xFF,
                         mode == Mode::kJisx0208 ? Iso2022Jis0208().code
                                                 : tables::kJisx0213ToSjis[mode == Mode::kPlane2]);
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
                                             : Iso2022JisCode(code);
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
            const unsigned char* q = JisPairs(sink, p, end, 0x7F, tables::kJisReceived);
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
    const unsigned row = (code >> 8) - 0x21u, cell = (code & 0xFF) - 0x21u;
    if (row >= 94 || cell >= 94 || (plane != 1 && plane != 2)) return 0;
    return tables::kJisx0213ToSjis[plane - 1][row][cell];
}

SjisCode Jisx0212ToSjisCode(std::uint16_t code) {
    unsigned row = code >> 8, cell = code & 0xFF;
    if (row < 0x22 || row > 0x6D || !IsJisByte(cell)) return 0;
    return tables::kJisx0212ToSjis[row - 0x22][cell - 0x21];
}

SjisCode SjisReceivedCode(SjisCode pair) {
    const unsigned lead = tables::kSjisBytes.lead[pair >> 8], trail = pair & 0xFF;
    if (lead == tables::kNoLead || !tables::kSjisBytes.trail[trail]) return 0;
    return tables::kSjisReceived[lead][trail - 0x40];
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

// The first pair of [p, end) that kSjisReceived changes, or end. Text that code page 932 wrote
// has none: this scan is all the work then.
const unsigned char* FirstChangedPair(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 2) {
        const unsigned b = p[0];
        if (b < 0x80) {
            p += p[1] < 0x80 ? PlainRun(p, end, 0) : 1;
            continue;
        }
        const unsigned lead = tables::kSjisBytes.lead[b];
        if (lead == tables::kNoLead || !tables::kSjisBytes.trail[p[1]]) {
            ++p;
            continue;
        }
        if (tables::kSjisReceived[lead][p[1] - 0x40] != (b << 8 | p[1])) return p;
        p += 2;
    }
    return end;
}

// Nothing is written up to the first pair that changes; from there on every byte is moved
// behind the read position (a pair gives two bytes or one).
void SjisToSjisInPlace(std::string& text) {
    text.resize(UpToNul(text).size());
    auto* const base = reinterpret_cast<unsigned char*>(text.data());
    const unsigned char* const end = base + text.size();
    const unsigned char* p = FirstChangedPair(base, end);
    unsigned char* out = base + (p - base);  // equals p until the first change
    while (p < end) {
        const unsigned b = p[0];
        if (b < 0x80) {
            std::size_t n = end - p >= 2 && p[1] < 0x80 ? PlainRun(p, end, 0) : 1;
            if (out != p) std::memmove(out, p, n);
            out += n;
            p += n;
            continue;
        }
        const unsigned lead = tables::kSjisBytes.lead[b];
        if (lead != tables::kNoLead && end - p >= 2 && tables::kSjisBytes.trail[p[1]]) {
            const SjisCode code = tables::kSjisReceived[lead][p[1] - 0x40];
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
