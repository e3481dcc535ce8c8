#include "mime.h"

#include <iconv.h>

#include <cerrno>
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
        if (c1 < 0x21 || c1 > 0x7E) return kGeta;  // user-defined and IBM extension rows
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

std::string EncodeWordsJis(const std::string& sjis) {
    // 75 characters per word: 18 of prefix and suffix leave 57 of base64, 42 bytes of JIS.
    const size_t kMaxJis = 42;
    std::vector<std::string> words;
    std::string piece;  // Shift_JIS characters of the current word
    for (size_t i = 0; i < sjis.size();) {
        size_t start = i;
        NextChar(sjis, i);
        std::string grown = piece + sjis.substr(start, i - start);
        if (!piece.empty() && SjisToJis(grown).size() > kMaxJis) {
            words.push_back(piece);
            piece = sjis.substr(start, i - start);
        } else {
            piece = grown;
        }
    }
    if (!piece.empty()) words.push_back(piece);
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += "\r\n ";
        out += "=?ISO-2022-JP?B?" + Base64(SjisToJis(w)) + "?=";
    }
    return out;
}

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

// The extra header line, or nothing when it is not "Name: value" with a value.
std::string ExtraHeaderLine(const std::string& text) {
    std::string line = OneLine(text);
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return std::string();
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = line[i];
        if (c <= 32 || c >= 127) return std::string();
    }
    if (Trim(line.substr(colon + 1)).empty()) return std::string();
    return line + "\r\n";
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

std::string AttachmentHeaders(const std::string& sjisName) {
    std::string name = OneLine(sjisName);
    std::string plain = IsAscii(name) ? Quoted(name) : "\"" + EncodeWordsJis(name) + "\"";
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

std::string BuildMessage(const MessageParts& p, int64_t unixTime) {
    std::string h;
    h += "Date: " + MailDate(unixTime) + "\r\n";
    h += "From: " + OneLine(p.from) + "\r\n";
    if (!Trim(p.to).empty()) h += "To: " + OneLine(p.to) + "\r\n";
    if (!Trim(p.cc).empty()) h += "Cc: " + OneLine(p.cc) + "\r\n";
    h += "Subject: " + OneLine(p.subject) + "\r\n";
    h += ExtraHeaderLine(p.extraHeader);
    h += "Message-ID: <" + std::to_string(unixTime) + "." + RandomHex(16) + "@" +
         MessageIdDomain(p.from) + ">\r\n";
    h += "MIME-Version: 1.0\r\n";
    h += "X-Mailer: mail\r\n";
    const std::string textHeaders =
        "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
        "Content-Transfer-Encoding: 7bit\r\n";
    std::string body = CrLfBody(p.body);
    if (p.attachments.empty()) return h + textHeaders + "\r\n" + body;

    std::string boundary = "----=_nmail_" + RandomHex(24);
    std::string m = h + "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n\r\n";
    m += "--" + boundary + "\r\n" + textHeaders + "\r\n" + body;
    for (const Attachment& a : p.attachments) {
        m += "\r\n--" + boundary + "\r\n" + AttachmentHeaders(a.name) + "\r\n";
        m += Base64Lines(a.data);
    }
    m += "\r\n--" + boundary + "--\r\n";
    return m;
}

}  // namespace nmail
