#include "codec/declared_charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "codec/charset.h"

namespace charset {
namespace {

// ---- labels

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The label without blanks and quotes around it and without an RFC 2231 language ("*ja").
std::string_view CleanLabel(std::string_view label) {
    auto trim = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"'; };
    while (!label.empty() && trim(label.front())) label.remove_prefix(1);
    if (const std::size_t star = label.find('*'); star != std::string_view::npos)
        label = label.substr(0, star);
    while (!label.empty() && trim(label.back())) label.remove_suffix(1);
    return label;
}

// The letters (lower case) and digits of the label up to a ":" (the year of
// "ISO_8859-1:1987"): the key that the lists below are written in, so that "ISO_8859-1",
// "iso-8859-1" and "ISO8859-1" are one name.
std::string KeyOf(std::string_view label) {
    std::string key;
    for (char c : label) {
        if (c == ':') break;
        c = LowerAscii(c);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    }
    return key;
}

bool OneOf(std::string_view key, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), key) != names.end();
}

bool IsJapaneseKey(std::string_view key) {
    return OneOf(key, {"iso2022jp", "iso2022jp1", "iso2022jp2", "iso2022jp3", "iso2022jp2004",
                       "csiso2022jp", "csiso2022jp2", "eucjp", "xeucjp", "cseucpkdfmtjapanese",
                       "eucjis2004", "eucjisx0213", "shiftjis", "sjis", "xsjis", "csshiftjis",
                       "mskanji", "cp932", "windows31j", "ms932", "xmscp932", "shiftjis2004",
                       "shiftjisx0213"});
}

// Labels that name no charset.
bool IsNoCharsetKey(std::string_view key) {
    return OneOf(key, {"", "xunknown", "unknown8bit", "unknown"});
}

bool IsUsAsciiKey(std::string_view key) {
    return OneOf(key, {"usascii", "ascii", "us", "ansix341968", "ansix341986", "iso646us",
                       "csascii", "cp367", "ibm367"});
}

// US-ASCII, ISO-8859-1 and windows-1252: read with the windows-1252 table below.
bool IsWindows1252Key(std::string_view key) {
    return IsUsAsciiKey(key) ||
           OneOf(key, {"iso88591", "latin1", "l1", "isoir100", "csisolatin1", "cp819", "ibm819",
                       "windows1252", "cp1252", "xcp1252"});
}

// The other labels of Latin letters, read through iconv.
bool IsOtherLatinKey(std::string_view key) {
    return OneOf(key, {"iso88592",  "iso88593",  "iso88594",  "iso88599",  "iso885910",
                       "iso885913", "iso885914", "iso885915", "iso885916", "latin2",
                       "latin3",    "latin4",    "latin5",    "latin6",    "latin7",
                       "latin8",    "latin9",    "latin10",   "l2",        "l3",
                       "l4",        "l5",        "l6",        "l7",        "l8",
                       "l9",        "l10",       "csisolatin2", "csisolatin3", "csisolatin4",
                       "csisolatin5", "csisolatin6", "windows1250", "windows1254",
                       "windows1257", "windows1258", "cp1250", "cp1254", "cp1257", "cp1258"});
}

// The iconv name for labels whose usual meaning differs from, or is unknown to, glibc's
// name; nullptr for the others.
const char* IconvAlias(std::string_view key) {
    // Mail labelled GB2312 or GBK often holds characters of the larger sets; GB18030 reads
    // all three alike.
    if (OneOf(key, {"gb2312", "gbk", "xgbk", "cp936", "windows936", "euccn", "xeuccn",
                    "csgb2312", "gb231280", "csiso58gb231280", "chinese"}))
        return "GB18030";
    if (OneOf(key, {"big5", "xxbig5", "cnbig5", "csbig5", "xbig5", "big5hkscs"}))
        return "BIG5-HKSCS";
    if (OneOf(key, {"euckr", "cseuckr", "ksc56011987", "ksc56011989", "ksc5601", "korean",
                    "windows949", "xwindows949", "csksc56011987"}))
        return "CP949";
    if (OneOf(key, {"utf7", "unicode11utf7", "csunicode11utf7"})) return "UTF-7";
    if (OneOf(key, {"utf8", "unicode11utf8"})) return "UTF-8";
    if (OneOf(key, {"iso88598i", "iso88598e", "csiso88598i", "logical"})) return "ISO-8859-8";
    if (OneOf(key, {"iso88596i", "iso88596e"})) return "ISO-8859-6";
    if (OneOf(key, {"macroman", "xmacroman", "mac", "macintosh", "csmacintosh"}))
        return "MACINTOSH";
    if (OneOf(key, {"xwindows874", "windows874", "tis620", "iso885911"})) return "CP874";
    return nullptr;
}

// A label that can go to iconv_open as it is: letters, digits and - _ . : ( ) +, at most 64
// bytes (no "/", which would add iconv options).
bool IsPlainName(std::string_view label) {
    if (label.empty() || label.size() > 64) return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == ':' || c == '(' || c == ')' || c == '+';
    });
}

// ---- output

// Appends code points as Shift_JIS; stops at U+0000 (the text ends there).
class SjisOut {
  public:
    explicit SjisOut(std::size_t expected) { out_.reserve(expected); }
    // False once the text has ended.
    bool Put(std::uint32_t cp) {
        if (cp == 0) {
            ended_ = true;
            return false;
        }
        if (cp == 0xFEFF) return true;  // byte-order mark, or a zero-width no-break space
        char bytes[2];
        const int n = PutSjisChar(bytes, cp > 0xFFFF ? SjisCode{0} : UcsToSjisCode(cp));
        out_.append(bytes, static_cast<std::size_t>(n));
        return true;
    }
    bool ended() const { return ended_; }
    std::string& text() { return out_; }

  private:
    std::string out_;
    bool ended_ = false;
};

// windows-1252 0x80-0x9F; 0 where it defines nothing (the byte then stands for the C1 control
// of its value, as ISO-8859-1 has it).
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string Windows1252ToSjis(std::string_view text) {
    SjisOut out(text.size());
    for (char c : text) {
        const unsigned b = static_cast<unsigned char>(c);
        const std::uint32_t cp = b >= 0x80 && b < 0xA0 && kWindows1252High[b - 0x80] != 0
                                     ? kWindows1252High[b - 0x80]
                                     : b;
        if (!out.Put(cp)) break;
    }
    return std::move(out.text());
}

enum class Outcome { Converted, UnknownName, Invalid };

// Reads text through iconv from charset name into out, in chunks of a fixed size.
Outcome IconvToSjis(const char* name, std::string_view text, std::string& result) {
    const iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return Outcome::UnknownName;
    struct Closer {
        iconv_t cd;
        ~Closer() { iconv_close(cd); }
    } closer{cd};

    SjisOut out(text.size());
    char units[16384];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    bool flushing = false;  // the input is consumed; the converter's state is written out
    for (;;) {
        char* o = units;
        std::size_t oLeft = sizeof units;
        const std::size_t r = flushing ? iconv(cd, nullptr, nullptr, &o, &oLeft)
                                       : iconv(cd, &in, &inLeft, &o, &oLeft);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        for (const char* p = units; p + 4 <= o; p += 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            const std::uint32_t cp = u[0] | u[1] << 8 | u[2] << 16 | std::uint32_t{u[3]} << 24;
            if (!out.Put(cp)) break;
        }
        if (out.ended()) break;  // what follows the NUL does not count
        if (error == E2BIG) continue;
        if (error != 0) return Outcome::Invalid;  // EILSEQ, or EINVAL: cut off at the end
        if (flushing) break;
        flushing = true;
    }
    result = std::move(out.text());
    return Outcome::Converted;
}

// ---- plainly wrong labels

// What the bytes of a text labelled US-ASCII or Latin show it to be: Latin text (None), or
// Japanese text in one code, or Japanese text of a code left to detection (Japanese).
enum class Evidence { None, Japanese, Sjis, Euc, Utf8 };

// ESC $ @, ESC $ B, ESC $ ( (JIS X 0212 / 0213), ESC ( I, ESC ( J.
bool HasJisEscape(std::string_view s) {
    for (std::size_t i = s.find('\x1B'); i != std::string_view::npos;
         i = s.find('\x1B', i + 1)) {
        if (i + 2 >= s.size()) break;
        const char a = s[i + 1], b = s[i + 2];
        if ((a == '$' && (b == '@' || b == 'B' || b == '(')) ||
            (a == '(' && (b == 'I' || b == 'J')))
            return true;
    }
    return false;
}

// Well-formed UTF-8 (no overlong form, no surrogate, nothing beyond U+10FFFF) with at least
// one multi-byte character.
bool IsMultiByteUtf8(std::string_view s) {
    bool multi = false;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        multi = true;
        i += len;
    }
    return multi;
}

// Shift_JIS read strictly (lead bytes code page 932 assigns, half-width katakana single):
// the number of kana, and of symbols and first-level kanji with an 8-bit trail byte; -1 when
// the text is no Shift_JIS. Latin text with an accented letter before a blank, a digit or a
// punctuation mark is no Shift_JIS; Latin text that is (such as "informação") has its 8-bit
// pairs among accented lower-case letters 0xE0-0xFF, which are no kana and no first-level
// kanji.
long SjisEvidence(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    long score = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
            ++i;
            continue;
        }
        const bool lead = (b >= 0x81 && b <= 0x84) || (b >= 0x87 && b <= 0x9F) ||
                          (b >= 0xE0 && b <= 0xEA) || b == 0xED || b == 0xEE ||
                          (b >= 0xFA && b <= 0xFC);
        if (!lead || i + 1 >= n) return -1;
        const unsigned t = p[i + 1];
        if (t < 0x40 || t == 0x7F || t > 0xFC || (b == 0xFC && t > 0x4B)) return -1;
        if ((b == 0x82 && t >= 0x9F && t <= 0xF1) || (b == 0x83 && t <= 0x96) ||
            (b <= 0x98 && t >= 0x80))
            ++score;
        i += 2;
    }
    return score;
}

// EUC-JP read strictly: the number of kana, and of row 1 symbols and first-level kanji; -1
// when the text is no EUC-JP. Every 8-bit byte of EUC-JP is part of a pair, which Latin text
// seldom is; where it is (such as "Größe"), the pairs start with accented lower-case letters,
// outside the rows counted.
long EucEvidence(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    auto pairByte = [&](std::size_t k) { return k < n && p[k] >= 0xA1 && p[k] <= 0xFE; };
    long score = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            ++i;
        } else if (b == 0x8E) {  // half-width katakana
            if (i + 1 >= n || p[i + 1] < 0xA1 || p[i + 1] > 0xDF) return -1;
            i += 2;
        } else if (b == 0x8F) {  // JIS X 0212
            if (!pairByte(i + 1) || !pairByte(i + 2)) return -1;
            i += 3;
        } else if (pairByte(i) && pairByte(i + 1)) {
            const unsigned t = p[i + 1];
            if (b == 0xA1 || (b == 0xA4 && t <= 0xF3) || (b == 0xA5 && t <= 0xF6) ||
                (b >= 0xB0 && b <= 0xCF))
                ++score;
            i += 2;
        } else {
            return -1;
        }
    }
    return score;
}

// minimum: the kana and kanji wanted. Under a Latin label two: one pair that looks Japanese
// happens in Latin text. Under US-ASCII, which no 8-bit byte fits, one.
Evidence EvidenceOf(std::string_view s, long minimum) {
    if (HasJisEscape(s)) return Evidence::Japanese;
    if (IsMultiByteUtf8(s)) return Evidence::Utf8;
    // Where the bytes read as one of the two codes only, that code is taken: detection, which
    // looks at counts of pairs alone, can take short EUC-JP text for Shift_JIS.
    const bool sjis = SjisEvidence(s) >= minimum, euc = EucEvidence(s) >= minimum;
    if (sjis && euc) return Evidence::Japanese;
    if (sjis) return Evidence::Sjis;
    if (euc) return Evidence::Euc;
    return Evidence::None;
}

std::string_view UpToNul(std::string_view s) { return s.substr(0, std::min(s.size(), s.find('\0'))); }

// The UTF-16 or UTF-32 name for text labelled with the key "utf16" or "utf32": by its
// byte-order mark, else big-endian.
const char* ByteOrderName(std::string_view key, std::string_view text) {
    auto starts = [&](std::string_view mark) { return text.substr(0, mark.size()) == mark; };
    if (key == "utf16") return starts("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
    if (starts(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32LE";
    return "UTF-32BE";
}

// The conversion without the memory check; false when the label names no charset.
bool Convert(std::string& text, std::string_view label) {
    const std::string_view clean = CleanLabel(label);
    const std::string key = KeyOf(clean);
    if (IsNoCharsetKey(key)) return false;
    if (IsJapaneseKey(key)) {
        ConvertTextToSjis(text);
        return true;
    }
    std::string result;
    const char* name = IconvAlias(key);
    const bool windows1252 = IsWindows1252Key(key);
    if (windows1252 || IsOtherLatinKey(key)) {
        switch (EvidenceOf(UpToNul(text), IsUsAsciiKey(key) ? 1 : 2)) {
            case Evidence::Japanese:
                ConvertTextToSjis(text);
                return true;
            case Evidence::Sjis:
                text.resize(UpToNul(text).size());
                return true;
            case Evidence::Euc:
                text.resize(UpToNul(text).size());
                ConvertBufferToSjis(text, CS_EUC);
                return true;
            case Evidence::Utf8:
                name = "UTF-8";
                break;
            case Evidence::None:
                if (windows1252) {
                    text = Windows1252ToSjis(text);
                    return true;
                }
                break;
        }
    } else if (key == "utf8") {
        const std::string_view t = UpToNul(text);
        if (HasJisEscape(t)) {
            ConvertTextToSjis(text);
            return true;
        }
        // Well-formed UTF-8 goes through the codec's own converter, which gives what iconv
        // would (a character beyond U+FFFF is one "?") in a fraction of its time.
        if (IsMultiByteUtf8(t) || std::all_of(t.begin(), t.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            })) {
            text.resize(t.size());
            ConvertBufferToSjis(text, CS_UTF8);
            return true;
        }
    } else if (key == "utf16" || key == "utf32") {
        name = ByteOrderName(key, text);
    }
    std::string plain;
    if (name == nullptr) {
        if (!IsPlainName(clean)) return false;
        plain = std::string(clean);
        name = plain.c_str();
    }
    switch (IconvToSjis(name, text, result)) {
        case Outcome::UnknownName:
            return false;
        case Outcome::Invalid:
            ConvertTextToSjis(text);
            return true;
        case Outcome::Converted:
            text.swap(result);
            return true;
    }
    return true;
}

}  // namespace

bool ConvertDeclaredToSjis(std::string& text, std::string_view label) {
    try {
        return Convert(text, label);
    } catch (const std::bad_alloc&) {
        text = "Failed get text";
        return true;
    }
}

void ConvertLabelledToSjis(std::string& text, std::string_view label) {
    if (!ConvertDeclaredToSjis(text, label)) ConvertTextToSjis(text);
}

bool NamesCharset(std::string_view label) {
    const std::string_view clean = CleanLabel(label);
    const std::string key = KeyOf(clean);
    if (IsNoCharsetKey(key)) return false;
    if (IsJapaneseKey(key) || IsWindows1252Key(key) || IsOtherLatinKey(key) ||
        IconvAlias(key) != nullptr || key == "utf16" || key == "utf32")
        return true;
    if (!IsPlainName(clean)) return false;
    const iconv_t cd = iconv_open("UTF-32LE", std::string(clean).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

bool IsJapaneseLabel(std::string_view label) { return IsJapaneseKey(KeyOf(CleanLabel(label))); }

}  // namespace charset
