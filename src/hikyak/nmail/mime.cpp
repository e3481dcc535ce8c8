#include "mime.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <random>

namespace nmail {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// One element of an address list (the text between top-level commas) to its bare address
// (local@domain).
std::string AddressOf(const std::string& element) {
    std::string plain;  // the element without comments and quoted strings
    std::string angle;
    bool inAngle = false, haveAngle = false;
    for (size_t i = 0; i < element.size(); ++i) {
        char c = element[i];
        if (c == '"') {
            for (++i; i < element.size() && element[i] != '"'; ++i)
                if (element[i] == '\\') ++i;
            plain += ' ';
            continue;
        }
        if (c == '(') {
            int depth = 1;
            for (++i; i < element.size() && depth > 0; ++i) {
                if (element[i] == '\\')
                    ++i;
                else if (element[i] == '(')
                    ++depth;
                else if (element[i] == ')')
                    --depth;
            }
            --i;
            plain += ' ';
            continue;
        }
        if (c == '<' && !haveAngle) {
            inAngle = true;
            haveAngle = true;
            continue;
        }
        if (c == '>' && inAngle) {
            inAngle = false;
            continue;
        }
        if (inAngle)
            angle += c;
        else
            plain += c;
    }
    if (haveAngle) {
        std::string a = Trim(angle);
        // An obsolete source route ("@a,@b:user@host") goes.
        if (!a.empty() && a[0] == '@') {
            size_t colon = a.find(':');
            a = colon == std::string::npos ? std::string() : Trim(a.substr(colon + 1));
        }
        return a;
    }
    std::string a = Trim(plain);
    if (a.empty() || a.find_first_of(" \t") != std::string::npos) return std::string();
    if (a.size() >= 4 && a.compare(0, 2, "=?") == 0 && a.compare(a.size() - 2, 2, "?=") == 0)
        return std::string();
    return a;
}

}  // namespace

std::vector<std::string> ParseAddressList(const std::string& list) {
    std::vector<std::string> out;
    std::string element;
    auto flush = [&] {
        std::string a = AddressOf(element);
        if (!a.empty()) out.push_back(a);
        element.clear();
    };
    for (size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        if (c == '"') {
            size_t start = i;
            for (++i; i < list.size() && list[i] != '"'; ++i)
                if (list[i] == '\\') ++i;
            element.append(list, start, std::min(i + 1, list.size()) - start);
            continue;
        }
        if (c == '(') {
            size_t start = i;
            int depth = 1;
            for (++i; i < list.size() && depth > 0; ++i) {
                if (list[i] == '\\')
                    ++i;
                else if (list[i] == '(')
                    ++depth;
                else if (list[i] == ')')
                    --depth;
            }
            element.append(list, start, std::min(i, list.size()) - start);
            --i;
            continue;
        }
        if (c == '<') {
            size_t close = list.find('>', i);
            size_t end = close == std::string::npos ? list.size() : close + 1;
            element.append(list, i, end - i);
            i = end - 1;
            continue;
        }
        if (c == ':') {
            // A group: its name is dropped, its members follow.
            element.clear();
            continue;
        }
        if (c == ',' || c == ';') {
            flush();
            continue;
        }
        // An encoded word is one token whatever it holds.
        if (c == '=' && i + 1 < list.size() && list[i + 1] == '?') {
            size_t q1 = list.find('?', i + 2);
            size_t q2 = q1 == std::string::npos ? q1 : list.find('?', q1 + 1);
            size_t end = q2 == std::string::npos ? q2 : list.find("?=", q2 + 1);
            if (end != std::string::npos) {
                element.append(list, i, end + 2 - i);
                i = end + 1;
                continue;
            }
        }
        element += c;
    }
    flush();
    return out;
}

namespace {

// JIS codes of the half-width katakana 0xA1..0xDF.
const uint16_t kHalfKana[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C};

const uint16_t kGeta = 0x222E;

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool IsHalfKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

// Rows 1-8 and 16-84 are JIS X 0208's, row 84 ending at its sixth cell.
bool InJisX0208(unsigned row, unsigned cell) {
    return (row >= 0x21 && row <= 0x28) || (row >= 0x30 && row <= 0x73) ||
           (row == 0x74 && cell <= 0x26);
}

// Next character of a Shift_JIS text at i: an ASCII byte (< 0x100) or a JIS code; i moves on.
uint16_t NextChar(const std::string& s, size_t& i) {
    unsigned char c = s[i];
    if (IsHalfKana(c)) {
        ++i;
        uint16_t code = kHalfKana[c - 0xA1];
        unsigned char next = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
        bool ka = c >= 0xB6 && c <= 0xC4, ha = c >= 0xCA && c <= 0xCE;
        if (next == 0xDE && (ka || ha)) return ++i, code + 1;
        if (next == 0xDE && c == 0xB3) return ++i, 0x2574;
        if (next == 0xDF && ha) return ++i, code + 2;
        return code;
    }
    if (IsLead(c) && i + 1 < s.size() && IsTrail(static_cast<unsigned char>(s[i + 1]))) {
        unsigned c1 = c, c2 = static_cast<unsigned char>(s[i + 1]);
        i += 2;
        c1 -= c1 <= 0x9F ? 0x70 : 0xB0;
        c1 <<= 1;
        if (c2 < 0x9F) {
            --c1;
            c2 -= c2 >= 0x80 ? 0x20 : 0x1F;
        } else {
            c2 -= 0x7E;
        }
        // User-defined rows, NEC's row 13 and the IBM extensions are code page 932's own.
        if (!InJisX0208(c1, c2)) return kGeta;
        return static_cast<uint16_t>(c1 << 8 | c2);
    }
    ++i;
    if (c >= 0x80) return kGeta;
    return c;
}

const char kToJis[] = "\x1b$B";
const char kToAscii[] = "\x1b(B";

}  // namespace

std::string SjisToJis(const std::string& sjis) {
    std::string out;
    bool kanji = false;
    for (size_t i = 0; i < sjis.size();) {
        uint16_t code = NextChar(sjis, i);
        if (code >= 0x100) {
            if (!kanji) out += kToJis, kanji = true;
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else {
            if (kanji) out += kToAscii, kanji = false;
            out += static_cast<char>(code);
        }
    }
    if (kanji) out += kToAscii;
    return out;
}

namespace {

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& data) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = static_cast<unsigned char>(data[i]) << 16 |
                     static_cast<unsigned char>(data[i + 1]) << 8 |
                     static_cast<unsigned char>(data[i + 2]);
        out += kB64[v >> 18];
        out += kB64[v >> 12 & 63];
        out += kB64[v >> 6 & 63];
        out += kB64[v & 63];
    }
    if (i < data.size()) {
        uint32_t v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += kB64[v >> 18];
        out += kB64[v >> 12 & 63];
        out += i + 1 < data.size() ? kB64[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

bool IsAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string Base64Lines(const std::string& data) {
    std::string b = Base64(data), out;
    for (size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
    return out;
}

namespace {

// JIS bytes of a Shift_JIS piece of ASCII and JIS X 0208 characters.
size_t JisLength(const std::string& sjis) { return SjisToJis(sjis).size(); }

// Cuts a Shift_JIS text between characters into pieces whose ISO-2022-JP form has at most
// maxJis bytes. Each step converts one piece of bounded size: linear in the text.
std::vector<std::string> JisPieces(const std::string& sjis, size_t maxJis) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < sjis.size();) {
        size_t start = i;
        NextChar(sjis, i);
        std::string grown = piece + sjis.substr(start, i - start);
        if (!piece.empty() && JisLength(grown) > maxJis) {
            pieces.push_back(piece);
            piece = sjis.substr(start, i - start);
        } else {
            piece = std::move(grown);
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// One character of a text going into encoded words: its bytes in the words' charset and, for
// ISO-2022-JP, whether it is a JIS X 0208 character (else ASCII).
struct Unit {
    bool kanji;
    std::string bytes;
};

// The characters of an ISO-2022-JP text; false when it holds something else.
bool JisUnits(const std::string& jis, std::vector<Unit>& units) {
    bool kanji = false;
    for (size_t i = 0; i < jis.size();) {
        if (jis[i] == '\x1b') {
            std::string esc = jis.substr(i, 3);
            if (esc == "\x1b$B" || esc == "\x1b$@")
                kanji = true;
            else if (esc == "\x1b(B" || esc == "\x1b(J")
                kanji = false;
            else
                return false;
            i += 3;
            continue;
        }
        size_t n = kanji ? 2 : 1;
        if (i + n > jis.size()) return false;
        units.push_back({kanji, jis.substr(i, n)});
        i += n;
    }
    return true;
}

// The characters of UTF-8 (a byte that begins none is one of its own).
std::vector<Unit> Utf8Units(const std::string& utf8) {
    std::vector<Unit> units;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 1;
        while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80 &&
               n < 4)
            ++n;
        units.push_back({false, utf8.substr(i, n)});
        i += n;
    }
    return units;
}

// The bytes of units [b, e): for ISO-2022-JP with their escapes, ending in ASCII.
std::string UnitText(const std::vector<Unit>& u, size_t b, size_t e, bool jis) {
    std::string out;
    bool kanji = false;
    for (size_t i = b; i < e; ++i) {
        if (jis && u[i].kanji != kanji) {
            kanji = u[i].kanji;
            out += kanji ? "\x1b$B" : "\x1b(B";
        }
        out += u[i].bytes;
    }
    if (kanji) out += "\x1b(B";
    return out;
}

// B-encoded words of the characters, each at most maxLength characters long, cut between
// characters, joined by blanks. A reader drops the blank between two words, except Python's
// reader inside a display name (phrase): there a cut goes where the text has a blank, which
// then parts the words, and only a run without blanks too long for one word is cut within.
std::string WordsOfUnits(const std::vector<Unit>& u, const std::string& charset, bool jis,
                         size_t maxLength, bool phrase) {
    const std::string prefix = "=?" + charset + "?B?";
    size_t base64 = maxLength > prefix.size() + 2 ? maxLength - prefix.size() - 2 : 0;
    const size_t maxBytes = std::max<size_t>(base64 / 4 * 3, 9);  // a JIS character fits
    std::string out;
    auto word = [&](size_t b, size_t e) {
        if (!out.empty()) out += ' ';
        out += prefix + Base64(UnitText(u, b, e, jis)) + "?=";
    };
    size_t start = 0;
    for (size_t i = 0; i < u.size();) {
        // Each look covers one word's worth of characters: linear in the text.
        if (i > start && UnitText(u, start, i + 1, jis).size() > maxBytes) {
            size_t cut = i, next = i;
            if (phrase)
                for (size_t k = i - 1; k > start; --k)
                    if (u[k].bytes == " ") {
                        cut = k;
                        next = k + 1;
                        break;
                    }
            word(start, cut);
            start = next;
            continue;
        }
        ++i;
    }
    if (start < u.size()) word(start, u.size());
    return out;
}

// Encoded words of a Shift_JIS text: ISO-2022-JP when JIS X 0208 holds it, else UTF-8.
std::string WordsOfSjis(const std::string& sjis, size_t maxLength, bool phrase) {
    std::string utf8;
    if (!JisX0208Only(sjis) && SjisToUtf8(sjis, utf8))
        return WordsOfUnits(Utf8Units(utf8), "UTF-8", false, maxLength, phrase);
    std::vector<Unit> units;
    JisUnits(SjisToJis(sjis), units);
    return WordsOfUnits(units, "ISO-2022-JP", true, maxLength, phrase);
}

}  // namespace

std::string EncodeWordsJis(const std::string& sjis) {
    // 75 characters per word: 18 of prefix and suffix leave 57 of base64, 42 bytes of JIS.
    std::string out;
    for (const std::string& w : JisPieces(sjis, 42)) {
        if (!out.empty()) out += "\r\n ";
        out += "=?ISO-2022-JP?B?" + Base64(SjisToJis(w)) + "?=";
    }
    return out;
}

bool JisX0208Only(const std::string& sjis) {
    for (size_t i = 0; i < sjis.size();) {
        unsigned char c = sjis[i];
        if (c < 0x80) {
            if (c == 0x1B || c == 0x0E || c == 0x0F) return false;
            ++i;
            continue;
        }
        if (!IsLead(c) || i + 1 >= sjis.size() || !IsTrail(static_cast<unsigned char>(sjis[i + 1])))
            return false;
        unsigned row = c, cell = static_cast<unsigned char>(sjis[i + 1]);
        i += 2;
        row -= row <= 0x9F ? 0x70 : 0xB0;
        row <<= 1;
        if (cell < 0x9F)
            --row, cell -= cell >= 0x80 ? 0x20 : 0x1F;
        else
            cell -= 0x7E;
        if (!InJisX0208(row, cell)) return false;
    }
    return true;
}

std::string EncodeWords(const std::string& sjis) { return WordsOfSjis(sjis, 68, false); }

bool SjisToUtf8(const std::string& sjis, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in = sjis;
    std::string out(in.size() * 3 + 4, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return false;
    out.resize(out.size() - ol);
    utf8 = out;
    return true;
}

std::string MailDate(int64_t unixTime) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t t = static_cast<time_t>(unixTime);
    struct tm tmv;
    localtime_r(&t, &tmv);
    long off = tmv.tm_gmtoff / 60;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[tmv.tm_wday], tmv.tm_mday, kMonths[tmv.tm_mon], tmv.tm_year + 1900,
                  tmv.tm_hour, tmv.tm_min, tmv.tm_sec, sign, off / 60, off % 60);
    return buf;
}

namespace {

// A header text is one line: line breaks inside it become blanks.
std::string OneLine(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string PercentEncode(const std::string& utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsAddressHeader(const std::string& name) {
    for (const char* n : {"From", "To", "Cc", "Bcc", "Reply-To", "Sender"})
        if (SameName(name, n)) return true;
    return false;
}

// The extra header line, encoded and folded, or nothing when it is not "Name: value" with a
// value.
std::string ExtraHeaderLine(const std::string& text) {
    std::string line = OneLine(text);
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return std::string();
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = line[i];
        if (c <= 32 || c >= 127) return std::string();
    }
    std::string name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
    if (value.empty()) return std::string();
    bool addresses = IsAddressHeader(name);
    return FoldHeader(name, addresses ? EncodeAddressList(value) : EncodeUnstructured(value),
                      addresses);
}

// Body lines with CR LF whatever ended them, the last one included.
std::string CrLfBody(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\r') {
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

std::string RandomHex(size_t n) {
    static std::mt19937_64 gen{std::random_device{}()};
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) out += kHex[gen() & 15];
    return out;
}

std::string MessageIdDomain(const std::string& from) {
    std::vector<std::string> a = ParseAddressList(from);
    if (!a.empty()) {
        size_t at = a[0].rfind('@');
        if (at != std::string::npos && at + 1 < a[0].size()) {
            std::string d = a[0].substr(at + 1);
            bool ok = true;
            for (char c : d)
                if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) ok = false;
            if (ok) return d;
        }
    }
    return "hikyak.local";
}

}  // namespace

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool LooksLikeEncodedWord(const std::string& token) {
    return token.size() >= 8 && token.compare(0, 2, "=?") == 0 &&
           token.compare(token.size() - 2, 2, "?=") == 0;
}

// A text's blank-separated pieces, each with the blanks before it.
struct Piece {
    std::string blanks, text;
};
std::vector<Piece> Pieces(const std::string& s) {
    std::vector<Piece> out;
    size_t i = 0;
    while (i < s.size()) {
        Piece p;
        while (i < s.size() && IsBlank(s[i])) p.blanks += s[i++];
        while (i < s.size() && !IsBlank(s[i])) p.text += s[i++];
        if (p.text.empty()) break;  // blanks at the end go
        out.push_back(std::move(p));
    }
    return out;
}

// A display name or group name that holds 8-bit bytes: the whole phrase, its quotes taken
// off, becomes encoded words.
std::string EncodePhrase(const std::string& name) {
    std::string plain;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '"') continue;
        if (name[i] == '\\' && i + 1 < name.size()) ++i;
        plain += name[i];
    }
    return WordsOfSjis(Trim(plain), 68, true);
}

bool IsQuotedString(const std::string& s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return false;
    }
    return true;
}

// A display name as it goes out; the same text when nothing is to change.
std::string DisplayName(const std::string& name) {
    std::string t = Trim(name);
    if (t.empty()) return t;
    if (!IsAscii(t)) return EncodePhrase(t);
    if (IsQuotedString(t)) return t;
    for (const Piece& p : Pieces(t))
        if (LooksLikeEncodedWord(p.text)) return t;
    if (t.find_first_of(",;<>@\".") == std::string::npos) return t;
    std::string plain;
    for (char c : t)
        if (c != '"') plain += c;
    return Quoted(plain);
}

// One element of an address list (no top-level "," ";" or ":"), rewritten when needed.
std::string AddressElement(const std::string& element) {
    size_t lt = std::string::npos;
    for (size_t i = 0; i < element.size() && lt == std::string::npos; ++i) {
        char c = element[i];
        if (c == '"') {
            for (++i; i < element.size() && element[i] != '"'; ++i)
                if (element[i] == '\\') ++i;
        } else if (c == '<') {
            lt = i;
        }
    }
    if (lt != std::string::npos) {
        std::string name = element.substr(0, lt);
        std::string shown = DisplayName(name);
        if (shown == Trim(name)) return element;
        std::string lead = element.substr(0, element.find_first_not_of(" \t"));
        return lead + shown + " " + Trim(element.substr(lt));
    }
    if (IsAscii(element)) return element;
    // "Name addr@host" with a name in Shift_JIS: the address gets its angle brackets.
    std::vector<Piece> pieces = Pieces(element);
    for (size_t k = pieces.size(); k-- > 0;) {
        const std::string& t = pieces[k].text;
        if (t.find('@') != std::string::npos && IsAscii(t)) {
            std::string name;
            for (size_t j = 0; j < pieces.size(); ++j)
                if (j != k) name += (name.empty() ? "" : " ") + pieces[j].text;
            std::string lead = element.substr(0, element.find_first_not_of(" \t"));
            return lead + EncodePhrase(name) + " <" + t + ">";
        }
    }
    return EncodeUnstructured(element);
}

}  // namespace

std::string EncodeUnstructured(const std::string& value) {
    if (IsAscii(value)) return value;
    std::vector<Piece> pieces = Pieces(value);
    std::string out;
    for (size_t k = 0; k < pieces.size();) {
        auto encode = [](const Piece& p) { return !IsAscii(p.text) || LooksLikeEncodedWord(p.text); };
        if (!encode(pieces[k])) {
            out += pieces[k].blanks + pieces[k].text;
            ++k;
            continue;
        }
        // Neighbouring pieces to encode go as one run, the blanks between them inside it.
        std::string run = pieces[k].text;
        std::string blanks = pieces[k].blanks;
        for (++k; k < pieces.size() && encode(pieces[k]); ++k) run += pieces[k].blanks + pieces[k].text;
        out += (out.empty() ? std::string() : (blanks.empty() ? std::string(" ") : blanks)) +
               EncodeWords(run);
    }
    return out;
}

std::string EncodeAddressList(const std::string& value) {
    std::string out, element;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"' || c == '(' || c == '<') {
            // Quoted strings, comments and angle addresses belong to the element whole.
            size_t start = i;
            if (c == '"') {
                for (++i; i < value.size() && value[i] != '"'; ++i)
                    if (value[i] == '\\') ++i;
            } else if (c == '(') {
                int depth = 1;
                for (++i; i < value.size() && depth > 0; ++i) {
                    if (value[i] == '\\')
                        ++i;
                    else if (value[i] == '(')
                        ++depth;
                    else if (value[i] == ')')
                        --depth;
                }
                --i;
            } else {
                size_t close = value.find('>', i);
                i = close == std::string::npos ? value.size() - 1 : close;
            }
            element.append(value, start, std::min(i + 1, value.size()) - start);
            continue;
        }
        if (c == ',' || c == ';') {
            out += AddressElement(element) + c;
            element.clear();
        } else if (c == ':') {
            // A group's name; encoded, it stands apart from the colon by a blank.
            std::string shown = DisplayName(element);
            if (shown == Trim(element))
                out += element;
            else
                out += element.substr(0, element.find_first_not_of(" \t")) + shown + ' ';
            out += c;
            element.clear();
        } else {
            element += c;
        }
    }
    return out + AddressElement(element);
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Base64Decode(const std::string& in, std::string& out) {
    uint32_t v = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        const char* at = std::strchr(kB64, c);
        if (c == '\0' || at == nullptr) return false;
        v = v << 6 | static_cast<uint32_t>(at - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(v >> bits & 0xFF);
        }
    }
    return true;
}

// An encoded word longer than maxLength cut into words that are not, between characters,
// joined by blanks (phrase: as WordsOfUnits); the word as it is when it cannot be read or its
// charset cut safely.
std::string SplitLongWord(const std::string& word, size_t maxLength, bool phrase) {
    if (word.size() <= maxLength) return word;
    size_t q1 = word.find('?', 2), q2 = q1 == std::string::npos ? q1 : word.find('?', q1 + 1);
    if (q2 == std::string::npos || q2 != q1 + 2 || q2 + 3 > word.size()) return word;
    std::string charset = word.substr(2, q1 - 2), upper = charset;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string text = word.substr(q2 + 1, word.size() - 2 - (q2 + 1)), data;
    char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(word[q1 + 1])));
    if (encoding == 'B') {
        if (!Base64Decode(text, data)) return word;
    } else if (encoding == 'Q') {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '_') {
                data += ' ';
            } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                       HexValue(text[i + 2]) >= 0) {
                data += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                i += 2;
            } else {
                data += text[i];
            }
        }
    } else {
        return word;
    }
    std::vector<Unit> units;
    if (upper == "ISO-2022-JP") {
        if (!JisUnits(data, units)) return word;
    } else if (upper == "UTF-8") {
        units = Utf8Units(data);
    } else if (upper == "US-ASCII" || upper.rfind("ISO-8859-", 0) == 0) {
        for (char c : data) units.push_back({false, std::string(1, c)});
    } else {
        return word;
    }
    // A display name's word that is not too long for a word is cut only at a blank.
    if (phrase && word.size() <= 75 &&
        std::none_of(units.begin(), units.end(), [](const Unit& u) { return u.bytes == " "; }))
        return word;
    return WordsOfUnits(units, charset, upper == "ISO-2022-JP", maxLength, phrase);
}

}  // namespace

std::string FoldHeader(const std::string& name, const std::string& value, bool addressList) {
    const size_t kSoft = 78, kHard = 998;
    std::string out = name + ":";
    size_t lineStart = 0;  // where the current line begins in out
    bool first = true;
    // Encoded words longer than a word may be are cut into shorter ones, and so is a first
    // word too long for the header's first line (in a display name only at a blank of its
    // text: Python's reader would show a blank where it was cut).
    std::vector<Piece> pieces;
    for (Piece& p : Pieces(OneLine(value))) {
        size_t room = pieces.empty() && name.size() + 2 + 20 < kSoft
                          ? kSoft - (name.size() + 2)
                          : 75;
        if (!LooksLikeEncodedWord(p.text) || p.text.size() <= room) {
            pieces.push_back(std::move(p));
            continue;
        }
        std::string blanks = p.blanks;
        for (Piece& w : Pieces(SplitLongWord(p.text, room, addressList))) {
            pieces.push_back({blanks, std::move(w.text)});
            blanks = " ";
        }
    }
    for (const Piece& p : pieces) {
        std::string blanks = first ? std::string(" ") : p.blanks;
        size_t line = out.size() - lineStart;
        // Never before the first piece: a reader would take the fold's blank into the value.
        if (!first && line + blanks.size() + p.text.size() > kSoft) {
            out += "\r\n";
            lineStart = out.size();
            if (blanks.size() > kSoft / 2) blanks = " ";
        }
        out += blanks;
        first = false;
        // A piece longer than a line may be is cut where it has to be.
        size_t at = 0;
        while (out.size() - lineStart + (p.text.size() - at) > kHard) {
            size_t room = kHard - (out.size() - lineStart);
            out.append(p.text, at, room);
            at += room;
            out += "\r\n ";
            lineStart = out.size() - 1;
        }
        out.append(p.text, at, std::string::npos);
    }
    if (first) out += ' ';
    return out + "\r\n";
}

std::string QuotedPrintable(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3 / 2);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        bool hasBreak = end != std::string::npos;
        if (!hasBreak) end = text.size();
        size_t column = 0;
        for (size_t i = start; i < end;) {
            // One unit: a whole UTF-8 character, or one byte.
            size_t n = 1;
            unsigned char c = text[i];
            size_t want = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (c < 0x80 || c >= 0xF8) want = 1;
            while (n < want && i + n < end &&
                   (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
            if (n != want) n = 1;
            std::string unit;
            for (size_t k = i; k < i + n; ++k) {
                unsigned char b = text[k];
                bool last = k + 1 == end;
                bool plain = (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last);
                if (plain) {
                    unit += static_cast<char>(b);
                } else {
                    unit += '=';
                    unit += kHex[b >> 4];
                    unit += kHex[b & 15];
                }
            }
            // 75 characters and the "=" of a soft break make 76; the line's last unit may
            // take the 76th column itself.
            size_t limit = i + n == end ? 76 : 75;
            if (column > 0 && column + unit.size() > limit) {
                out += "=\r\n";
                column = 0;
            }
            out += unit;
            column += unit.size();
            i += n;
        }
        if (hasBreak) out += "\r\n";
        start = hasBreak ? end + 2 : end;
    }
    return out;
}

std::vector<std::string> SplitAttachmentList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string piece = Trim(list.substr(start, comma - start));
        if (!piece.empty()) {
            std::string path;
            for (size_t i = 0; i < piece.size(); ++i) {
                if (piece[i] == '%' && i + 2 < piece.size()) {
                    std::string code = piece.substr(i + 1, 2);
                    if (code == "2C" || code == "2c") {
                        path += ',', i += 2;
                        continue;
                    }
                    if (code == "25") {
                        path += '%', i += 2;
                        continue;
                    }
                }
                path += piece[i];
            }
            out.push_back(path);
        }
        start = comma + 1;
    }
    return out;
}

std::string AttachmentHeaders(const std::string& sjisName) {
    std::string name = OneLine(sjisName);
    std::string words = EncodeWords(name);
    for (size_t at = words.find(' '); at != std::string::npos; at = words.find(' ', at + 3))
        words.replace(at, 1, "\r\n ");
    std::string plain = IsAscii(name) ? Quoted(name) : "\"" + words + "\"";
    std::string out = "Content-Type: application/octet-stream;\r\n name=" + plain + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;\r\n filename=" + plain;
    std::string utf8;
    if (!IsAscii(name) && SjisToUtf8(name, utf8)) {
        // RFC 2231 continuations keep each line short; a %XX is never cut.
        std::string encoded = PercentEncode(utf8);
        std::vector<std::string> pieces;
        for (size_t i = 0; i < encoded.size();) {
            size_t n = std::min<size_t>(48, encoded.size() - i);
            if (i + n < encoded.size()) {
                if (encoded[i + n - 1] == '%')
                    n -= 1;
                else if (encoded[i + n - 2] == '%')
                    n -= 2;
            }
            pieces.push_back(encoded.substr(i, n));
            i += n;
        }
        if (pieces.size() == 1) {
            out += ";\r\n filename*=UTF-8''" + pieces[0];
        } else {
            for (size_t k = 0; k < pieces.size(); ++k)
                out += ";\r\n filename*" + std::to_string(k) + "*=" + (k == 0 ? "UTF-8''" : "") +
                       pieces[k];
        }
    }
    return out + "\r\n";
}

namespace {

// A 7-bit JIS body made strict: JIS-Roman (ESC ( J) becomes ASCII (ESC ( B), and every line
// ends in ASCII, a double-byte run going on after the line break being opened again.
std::string StrictJis(const std::string& crlfJis) {
    std::string out;
    out.reserve(crlfJis.size() + 16);
    bool kanji = false;
    for (size_t i = 0; i < crlfJis.size(); ++i) {
        char c = crlfJis[i];
        if (c == '\x1b' && i + 2 < crlfJis.size()) {
            std::string esc = crlfJis.substr(i, 3);
            if (esc == "\x1b(J" || esc == "\x1b(B") {
                out += kToAscii;
                kanji = false;
                i += 2;
                continue;
            }
            if (esc == "\x1b$B" || esc == "\x1b$@") {
                out += kToJis;
                kanji = true;
                i += 2;
                continue;
            }
        }
        if (c == '\r' && kanji && i + 1 < crlfJis.size() && crlfJis[i + 1] == '\n') {
            out += kToAscii;
            out += "\r\n";
            ++i;
            // The run goes on after the break unless the next line begins with its own escape.
            if (crlfJis.compare(i + 1, 1, "\x1b") != 0 && i + 1 < crlfJis.size())
                out += kToJis;
            else
                kanji = false;
            continue;
        }
        out += c;
    }
    if (kanji) out += kToAscii;
    return out;
}

struct BodyPart {
    std::string headers;  // Content-Type and Content-Transfer-Encoding lines
    std::string text;     // encoded, CR LF lines
};

BodyPart Utf8BodyPart(const std::string& crlfUtf8) {
    std::string qp = QuotedPrintable(crlfUtf8), b64 = Base64Lines(crlfUtf8);
    bool useQp = qp.size() <= b64.size();
    return {std::string("Content-Type: text/plain; charset=UTF-8\r\n") +
                "Content-Transfer-Encoding: " + (useQp ? "quoted-printable" : "base64") + "\r\n",
            useQp ? qp : b64};
}

BodyPart MakeBody(const MessageParts& p) {
    std::string body = CrLfBody(p.body);
    if (p.utf8Body) return Utf8BodyPart(body);
    if (!IsAscii(body)) {
        // Shift_JIS given where JIS was due: converted here, as UTF-8 when JIS cannot hold it.
        std::string utf8;
        if (!JisX0208Only(body) && SjisToUtf8(body, utf8)) return Utf8BodyPart(utf8);
        body = SjisToJis(body);
    }
    std::string jis = StrictJis(body);
    // A line longer than mail may carry (998) goes in base64 instead.
    for (size_t start = 0, end; start < jis.size(); start = end + 2) {
        end = jis.find("\r\n", start);
        if (end == std::string::npos) end = jis.size();
        if (end - start > 998)
            return {"Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                    "Content-Transfer-Encoding: base64\r\n",
                    Base64Lines(jis)};
    }
    return {"Content-Type: text/plain; charset=ISO-2022-JP\r\n"
            "Content-Transfer-Encoding: 7bit\r\n",
            jis};
}

}  // namespace

std::string BuildMessage(const MessageParts& p, int64_t unixTime) {
    std::string h;
    h += "Date: " + MailDate(unixTime) + "\r\n";
    h += FoldHeader("From", EncodeAddressList(Trim(OneLine(p.from))), true);
    if (!Trim(p.to).empty()) h += FoldHeader("To", EncodeAddressList(Trim(OneLine(p.to))), true);
    if (!Trim(p.cc).empty()) h += FoldHeader("Cc", EncodeAddressList(Trim(OneLine(p.cc))), true);
    h += FoldHeader("Subject", EncodeUnstructured(Trim(OneLine(p.subject))));
    h += ExtraHeaderLine(p.extraHeader);
    if (!Trim(p.inReplyTo).empty())
        h += FoldHeader("In-Reply-To", EncodeUnstructured(Trim(OneLine(p.inReplyTo))));
    if (!Trim(p.references).empty())
        h += FoldHeader("References", EncodeUnstructured(Trim(OneLine(p.references))));
    h += "Message-ID: <" + std::to_string(unixTime) + "." + RandomHex(16) + "@" +
         MessageIdDomain(p.from) + ">\r\n";
    h += "MIME-Version: 1.0\r\n";
    h += "X-Mailer: mail\r\n";
    BodyPart body = MakeBody(p);
    if (p.attachments.empty()) return h + body.headers + "\r\n" + body.text;

    std::string boundary = "----=_nmail_" + RandomHex(24);
    std::string m = h + "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n\r\n";
    m += "--" + boundary + "\r\n" + body.headers + "\r\n" + body.text;
    for (const Attachment& a : p.attachments) {
        m += "\r\n--" + boundary + "\r\n" + AttachmentHeaders(a.name) + "\r\n";
        m += Base64Lines(a.data);
    }
    m += "\r\n--" + boundary + "--\r\n";
    return m;
}

}  // namespace nmail
