#include "core/receive/message_parse.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>

#include "codec/base64.h"
#include "codec/charset.h"
#include "codec/codes.h"
#include "codec/declared_charset.h"
#include "codec/jconvert.h"
#include "core/receive/html_text.h"
#include "core/texts.h"

namespace zel {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// As Trim, keeping ESC: raw ISO-2022-JP text starts and ends with its escape sequences.
std::string_view TrimRaw(std::string_view s) {
    auto blank = [](char c) { return IsBlank(c) && c != '\x1B'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The start of the line after the one at pos in text, its text (without the line end) in
// line. A line ends at LF; a CR just before the LF belongs to the line end, any other CR to
// the line; a last line without LF counts.
std::size_t NextLine(std::string_view text, std::size_t pos, std::string_view& line) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
        line = text.substr(pos);
        return text.size();
    }
    std::size_t end = lf;
    if (end > pos && text[end - 1] == '\r') --end;
    line = text.substr(pos, end - pos);
    return lf + 1;
}

// The lines of a text as NextLine reads them, one after another; nothing is kept per line.
class TextLines {
  public:
    explicit TextLines(std::string_view text) : text_(text) {}
    class Iterator {
      public:
        Iterator(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { Load(); }
        std::string_view operator*() const { return line_; }
        Iterator& operator++() {
            pos_ = next_;
            Load();
            return *this;
        }
        bool operator==(const Iterator& o) const { return pos_ == o.pos_; }
        bool operator!=(const Iterator& o) const { return pos_ != o.pos_; }

      private:
        void Load() {
            if (pos_ < text_.size()) next_ = NextLine(text_, pos_, line_);
        }
        std::string_view text_;
        std::size_t pos_;
        std::size_t next_ = 0;
        std::string_view line_;
    };
    Iterator begin() const { return {text_, 0}; }
    Iterator end() const { return {text_, text_.size()}; }

  private:
    std::string_view text_;
};

// text up to its first NUL, its lines (ended by CR LF, LF or CR; a break at the very end
// starts no further line) each followed by CR LF.
std::string CrLfLines(std::string_view text) {
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        out.append(text.substr(start, i - start));
        out += "\r\n";
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) {
        out.append(text.substr(start));
        out += "\r\n";
    }
    return out;
}

// The lines of a range, each followed by CR LF.
template <class Range>
std::string JoinCrLf(const Range& lines) {
    std::size_t size = 0;
    for (std::string_view line : lines) size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (std::string_view line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// ---- encoded words

// Jis, Euc, Sjis: the Japanese charsets, converted as they always were (Sjis: kept as it
// is). Declared: any other charset iconv knows, converted by its name.
enum class WordCharset { Jis, Euc, Sjis, Declared, Unknown };

// The charset name of an encoded word or RFC 2231 parameter in lower case, without an RFC
// 2231 language ("*ja").
std::string CharsetName(std::string_view name) {
    std::string n = LowerText(Trim(name));
    if (const std::size_t star = n.find('*'); star != std::string::npos) n.erase(star);
    return n;
}

WordCharset CharsetOf(std::string_view name) {
    const std::string n = CharsetName(name);
    if (n == "iso-2022-jp" || n == "iso-2022-jp-2" || n == "iso-2022-jp-3" ||
        n == "iso-2022-jp-2004" || n == "csiso2022jp")
        return WordCharset::Jis;
    if (n == "euc-jp" || n == "x-euc-jp" || n == "euc-jis-2004") return WordCharset::Euc;
    if (n == "shift_jis" || n == "shift-jis" || n == "sjis" || n == "x-sjis" || n == "cp932" ||
        n == "windows-31j" || n == "ms932" || n == "shift_jis-2004")
        return WordCharset::Sjis;
    return charset::NamesCharset(n) ? WordCharset::Declared : WordCharset::Unknown;
}

// bytes, in charset cs named name, to Shift_JIS.
void ToSjis(std::string& bytes, WordCharset cs, std::string_view name) {
    switch (cs) {
        case WordCharset::Jis:
            charset::ConvertBufferToSjis(bytes, charset::CS_JIS);
            break;
        case WordCharset::Euc:
            charset::ConvertBufferToSjis(bytes, charset::CS_EUC);
            break;
        case WordCharset::Declared:
            charset::ConvertLabelledToSjis(bytes, name);
            break;
        default:
            break;
    }
}

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// Q payload of an encoded word (RFC 2047 4.2): "_" is a space, "=XX" a byte; any other "="
// is dropped with the control bytes after it.
std::string DecodeQWord(std::string_view p) {
    std::string out;
    out.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '_') {
            out += ' ';
        } else if (c != '=') {
            out += c;
        } else if (i + 2 < p.size() && HexValue(p[i + 1]) >= 0 && HexValue(p[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(p[i + 1]) * 16 + HexValue(p[i + 2]));
            i += 2;
        } else {
            while (i + 1 < p.size() && static_cast<unsigned char>(p[i + 1]) < 0x20) ++i;
        }
    }
    return out;
}

// One encoded word at text[pos] ("=?"): its charset, its payload decoded (bytes still in
// that charset) and its length. False when it is not a word of a known charset whose payload
// decodes.
struct EncodedWord {
    std::string charset;  // CharsetName of the word's charset
    WordCharset cs = WordCharset::Unknown;
    std::string bytes;
    std::size_t length = 0;
};

// ends holds the first "?=" found at or after the last position searched (npos when there is
// none); words are looked for left to right, so a text of many "=?" that never end is
// searched once, not once per "=?".
struct WordEnds {
    std::size_t from = 0;
    std::size_t found = std::string_view::npos;
    bool searched = false;
    std::size_t At(std::string_view text, std::size_t start) {
        if (!searched || start < from || (found != std::string_view::npos && found < start)) {
            found = text.find("?=", start);
            from = start;
            searched = true;
        }
        return found;
    }
};

bool DecodeWordAt(std::string_view text, std::size_t pos, EncodedWord& word, WordEnds& ends) {
    const std::size_t q1 = text.find('?', pos + 2);
    if (q1 == std::string_view::npos || q1 + 2 >= text.size() || text[q1 + 2] != '?') return false;
    const std::string_view charsetName = text.substr(pos + 2, q1 - pos - 2);
    if (charsetName.empty() || charsetName.find_first_of(" \t\r\n") != std::string_view::npos)
        return false;
    const char enc = Lower(text[q1 + 1]);
    if (enc != 'b' && enc != 'q') return false;
    const std::size_t start = q1 + 3;
    const std::size_t end = ends.At(text, start);
    if (end == std::string_view::npos) return false;
    const std::string_view payload = text.substr(start, end - start);
    if (enc == 'b' && !std::all_of(payload.begin(), payload.end(), IsBase64Char)) return false;
    const WordCharset cs = CharsetOf(charsetName);
    if (cs == WordCharset::Unknown) return false;
    word.charset = CharsetName(charsetName);
    word.cs = cs;
    word.bytes = enc == 'b' ? Jconvert::DecodeBase64(payload) : DecodeQWord(payload);
    word.length = end + 2 - pos;
    return true;
}

// ---- parameters

struct Param {
    std::string attribute;  // lower case
    std::string value;      // quotes removed
};

// Calls visit with each parameter after the first ";" of a header value, split at ";"
// outside quotes, until it returns false. Parameters are not kept: a value can hold as many
// as the message has bytes.
template <class Visit>
void ForEachParam(std::string_view value, Visit&& visit) {
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        while (i < value.size() && IsBlank(value[i])) ++i;
        const std::size_t eq = value.find_first_of("=;", i);
        if (eq == std::string_view::npos) break;
        if (value[eq] == ';') {
            i = eq;
            continue;
        }
        Param p;
        p.attribute = LowerText(Trim(value.substr(i, eq - i)));
        std::size_t j = eq + 1;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
        if (j < value.size() && value[j] == '"') {
            ++j;
            while (j < value.size() && value[j] != '"') {
                if (value[j] == '\\' && j + 1 < value.size()) ++j;
                p.value += value[j++];
            }
            i = value.find(';', j);
        } else {
            const std::size_t stop = value.find(';', j);
            p.value = std::string(Trim(value.substr(
                j, stop == std::string_view::npos ? std::string_view::npos : stop - j)));
            i = stop;
        }
        if (!visit(std::move(p))) return;
    }
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// RFC 2231: name*=charset'lang'value, or the sections name*0[*]=, name*1[*]=, ...
bool ExtendedParameter(std::string_view value, std::string_view name, std::string& out) {
    const std::string single = std::string(name) + "*";
    std::map<int, std::pair<bool, std::string>> sections;  // number -> (encoded, text)
    ForEachParam(value, [&](Param&& p) {
        if (p.attribute == single) {
            sections.clear();
            sections[0] = {true, std::move(p.value)};
            return false;
        }
        if (p.attribute.size() <= single.size() || p.attribute.compare(0, single.size(), single))
            return true;
        std::string_view rest = std::string_view(p.attribute).substr(single.size());
        const bool encoded = rest.back() == '*';
        if (encoded) rest.remove_suffix(1);
        if (rest.empty() || rest.size() > 3 ||
            !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
        const int n = std::stoi(std::string(rest));
        if (!sections.count(n)) sections[n] = {encoded, std::move(p.value)};
        return true;
    });
    if (sections.empty() || !sections.count(0)) return false;
    WordCharset cs = WordCharset::Sjis;  // no charset, or one not known: the bytes as they are
    std::string csName;
    std::string text;
    for (int n = 0; sections.count(n); ++n) {
        auto [encoded, part] = sections[n];
        if (n == 0 && encoded) {
            const std::size_t q1 = part.find('\'');
            const std::size_t q2 = q1 == std::string::npos ? q1 : part.find('\'', q1 + 1);
            if (q2 != std::string::npos) {
                const WordCharset named = CharsetOf(part.substr(0, q1));
                if (named != WordCharset::Unknown) {
                    cs = named;
                    csName = CharsetName(part.substr(0, q1));
                }
                part.erase(0, q2 + 1);
            }
        }
        text += encoded ? PercentDecode(part) : part;
    }
    ToSjis(text, cs, csName);
    if (text.empty()) return false;
    out = std::move(text);
    return true;
}

// ---- dates

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

int MonthOf(std::string_view s) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() < 3) return 0;
    const std::string l = LowerText(s.substr(0, 3));
    for (int i = 0; i < 12; ++i)
        if (l == kMonths[i]) return i + 1;
    return 0;
}

bool IsDayName(std::string_view s) {
    static const char* const kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    if (s.size() < 3) return false;
    const std::string l = LowerText(s.substr(0, 3));
    return std::any_of(std::begin(kDays), std::end(kDays), [&](const char* d) { return l == d; });
}

// Offset east of UTC in minutes; false when the text is no zone.
bool ZoneOffset(std::string_view z, int& minutes) {
    if (z.size() == 5 && (z[0] == '+' || z[0] == '-') && AllDigits(z.substr(1))) {
        const int hh = Number(z.substr(1, 2));
        const int mm = Number(z.substr(3, 2));
        if (mm > 59) return false;
        minutes = (z[0] == '-' ? -1 : 1) * (hh * 60 + mm);
        return true;
    }
    const std::string l = LowerText(z);
    static const std::pair<const char*, int> kNames[] = {
        {"ut", 0},        {"gmt", 0},       {"utc", 0},       {"z", 0},         {"est", -5 * 60},
        {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60}, {"mst", -7 * 60}, {"mdt", -6 * 60},
        {"pst", -8 * 60}, {"pdt", -7 * 60}, {"jst", 9 * 60}};
    for (const auto& [name, offset] : kNames) {
        if (l == name) {
            minutes = offset;
            return true;
        }
    }
    if (l.size() == 1 && l[0] >= 'a' && l[0] <= 'z' && l[0] != 'j') {  // military: as +0000
        minutes = 0;
        return true;
    }
    return false;
}

bool ParseTime(std::string_view s, int& h, int& m, int& sec) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ':') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() < 2 || parts.size() > 3) return false;
    for (std::string_view p : parts)
        if (!AllDigits(p) || p.size() > 2) return false;
    h = Number(parts[0]);
    m = Number(parts[1]);
    sec = parts.size() == 3 ? Number(parts[2]) : 0;
    return h <= 23 && m <= 59 && sec <= 60;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

// ---- header fields

std::string DecodeHeaderWords(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Adjacent words of one charset are converted together, as one text: a character may be
    // split between two words (a UTF-8 sequence, a UTF-16 pair, an ISO-2022-JP state).
    std::string run;
    std::string runCharset;
    WordCharset runCs = WordCharset::Unknown;
    auto flush = [&] {
        if (runCs == WordCharset::Unknown) return;
        ToSjis(run, runCs, runCharset);
        out += run;
        run.clear();
        runCs = WordCharset::Unknown;
    };
    WordEnds ends;
    std::size_t i = 0;
    bool afterWord = false;  // text[i] directly follows a decoded word
    while (i < text.size()) {
        const std::size_t p = text.find("=?", i);
        if (p == std::string_view::npos) {
            flush();
            out.append(text.substr(i));
            break;
        }
        EncodedWord word;
        if (!DecodeWordAt(text, p, word, ends)) {
            flush();
            out.append(text.substr(i, p + 2 - i));
            i = p + 2;
            afterWord = false;
            continue;
        }
        const std::string_view between = text.substr(i, p - i);
        const bool onlySpace = between.find_first_not_of(" \t\r\n") == std::string_view::npos;
        if (!(afterWord && onlySpace) || word.charset != runCharset || word.cs != runCs) {
            flush();
            if (!(afterWord && onlySpace)) out.append(between);
            runCharset = word.charset;
            runCs = word.cs;
        }
        run += word.bytes;
        i = p + word.length;
        afterWord = true;
    }
    flush();
    return out;
}

namespace {

// The value of header field name in lines (any range of lines, each without its line end).
template <class Range>
std::string FieldValue(std::string_view name, const Range& lines) {
    auto it = lines.begin();
    const auto last = lines.end();
    for (; it != last; ++it) {
        const std::string_view line = *it;
        if (line.size() < name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = Lower(line[i]) == Lower(name[i]);
        if (same) break;
    }
    if (it == last) return {};
    const std::string_view first = *it;
    const std::size_t colon = first.find(':');
    std::string raw(colon == std::string::npos ? std::string_view()
                                               : TrimRaw(first.substr(colon + 1)));
    for (++it; it != last; ++it) {
        const std::string_view line = *it;
        if (line.empty() || static_cast<signed char>(line[0]) > 32) break;
        const std::string_view part = TrimRaw(line);
        if (part.empty()) continue;
        if ((line[0] == ' ' || line[0] == '\t') && !raw.empty()) raw += ' ';
        raw += part;
    }
    // Raw 8-bit text (a header written without encoded words) first, so that decoded words,
    // which are Shift_JIS already, are never taken for another code.
    const bool eightBit = std::any_of(raw.begin(), raw.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || c == '\x1B';
    });
    if (eightBit) {
        const charset::Charset cs = charset::DetectCharset(raw);
        if (cs == charset::CS_UTF8 || cs == charset::CS_JIS || cs == charset::CS_EUC) {
            charset::ConvertBufferToSjis(raw, cs);
        } else {
            // Shift_JIS, or a code only the Japanese detection tells apart: code page 932
            // pairs stay, the rest as the codec reads received Shift_JIS.
            raw = Jconvert::ConvertJCode(raw, Jconvert::CODE_SJIS);
            charset::ConvertBufferToSjis(raw, charset::CS_SJIS);
        }
    }
    // Decoded and trimmed without further copies: a header can be as long as the message.
    if (raw.find("=?") != std::string::npos) raw = DecodeHeaderWords(raw);
    const std::string_view trimmed = Trim(raw);
    if (trimmed.size() != raw.size()) {
        const std::size_t from = static_cast<std::size_t>(trimmed.data() - raw.data());
        const std::size_t size = trimmed.size();
        raw.erase(0, from);
        raw.resize(size);
    }
    return raw;
}

}  // namespace

std::string HeaderValue(std::string_view name, const std::vector<std::string>& lines) {
    return FieldValue(name, lines);
}

bool HeaderParameter(std::string_view value, std::string_view name, std::string& out) {
    if (ExtendedParameter(value, name, out)) return true;
    // The first place of name in value, letter case not mattering (value is not copied: it
    // can be as long as the message).
    std::size_t at = 0;
    for (;; ++at) {
        if (value.size() - at < name.size()) return false;
        std::size_t k = 0;
        while (k < name.size() && Lower(value[at + k]) == name[k]) ++k;
        if (k == name.size()) break;
    }
    const std::size_t eq = value.find('=', at + name.size());
    if (eq == std::string_view::npos) return false;
    std::string_view text = value.substr(eq + 1);
    if (!text.empty() && text[0] == '"') {
        text.remove_prefix(1);
        text = text.substr(0, text.find('"'));
    } else {
        text = text.substr(0, text.find_first_of(" ;\""));
    }
    if (text.empty()) return false;
    out = std::string(text);
    return true;
}

MailDate ParseMailDate(std::string_view text) {
    // Tokens at blanks and commas, comments in parentheses left out.
    std::vector<std::string_view> tokens;
    int depth = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        const bool separator = depth > 0 || c == '(' || c == ')' || c == ',' || IsBlank(c);
        if (separator && start != std::string_view::npos) {
            tokens.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (!separator && start == std::string_view::npos)
            start = i;
    }
    std::size_t t = 0;
    if (t < tokens.size() && IsDayName(tokens[t]) && !AllDigits(tokens[t])) ++t;
    int day = 0, month = 0, year = -1, h = 0, m = 0, s = 0;
    std::string_view yearText, zoneText;
    bool haveTime = false;
    if (t < tokens.size() && AllDigits(tokens[t])) {
        // day month year time [zone]
        if (tokens.size() < t + 4 || tokens[t].size() > 2) return {};
        day = Number(tokens[t]);
        month = MonthOf(tokens[t + 1]);
        yearText = tokens[t + 2];
        haveTime = ParseTime(tokens[t + 3], h, m, s);
        if (t + 4 < tokens.size()) zoneText = tokens[t + 4];
    } else if (t + 3 < tokens.size() && MonthOf(tokens[t]) && AllDigits(tokens[t + 1])) {
        // asctime: month day time year [zone]
        if (tokens[t + 1].size() > 2) return {};
        month = MonthOf(tokens[t]);
        day = Number(tokens[t + 1]);
        haveTime = ParseTime(tokens[t + 2], h, m, s);
        yearText = tokens[t + 3];
        if (t + 4 < tokens.size()) zoneText = tokens[t + 4];
    } else {
        return {};
    }
    if (!haveTime || month == 0 || !AllDigits(yearText) || yearText.size() > 4) return {};
    year = Number(yearText);
    if (yearText.size() == 2)
        year += year < 50 ? 2000 : 1900;
    else if (yearText.size() == 3)
        year += 1900;
    if (year < 1000 || day < 1 || day > DaysInMonth(year, month)) return {};
    int offset = 0;
    if (!zoneText.empty() && !ZoneOffset(zoneText, offset)) return {};
    if (s == 60) s = 59;

    const std::int64_t utc =
        DaysFromCivil(year, month, day) * 86400 + h * 3600 + m * 60 + s - offset * 60;
    const std::time_t when = static_cast<std::time_t>(utc);
    std::tm local{};
    if (!localtime_r(&when, &local)) return {};
    MailDate d;
    d.year = local.tm_year + 1900;
    d.month = local.tm_mon + 1;
    d.day = local.tm_mday;
    d.hour = local.tm_hour;
    d.minute = local.tm_min;
    d.second = local.tm_sec;
    if (d.year < 1000 || d.year > 9999) return {};
    d.known = true;
    return d;
}

namespace {

// Lines [first, last) of another range.
template <class It>
struct LineSpan {
    It first, last;
    It begin() const { return first; }
    It end() const { return last; }
};

// The fields of a header block (a range of lines).
template <class Range>
MessageHeaders HeadersOf(const Range& block) {
    // An mbox envelope line ("From sender date") that a server left in front of the header is
    // no field: "From" would take its text for the sender. It stays in the header block.
    auto first = block.begin();
    if (first != block.end() && std::string_view(*first).starts_with("From ")) ++first;
    const LineSpan<decltype(first)> header{first, block.end()};
    MessageHeaders h;
    h.subject = FieldValue("Subject", header);
    h.sender = FieldValue("From", header);
    h.recipients = FieldValue("To", header);
    h.cc = FieldValue("Cc", header);
    h.replyTo = FieldValue("Reply-To", header);
    h.date = ParseMailDate(FieldValue("Date", header));
    const std::string priority = FieldValue("X-Priority", header);
    if (!priority.empty())
        h.priority = static_cast<std::int8_t>(static_cast<unsigned char>(priority[0]) - 48);
    h.contentType = FieldValue("Content-Type", header);
    h.messageId = FieldValue("Message-ID", header);
    h.headerBlock = JoinCrLf(block);
    h.transferEncoding = LowerText(FieldValue("Content-Transfer-Encoding", header));
    return h;
}

}  // namespace

MessageHeaders ReadMessageHeaders(std::vector<std::string>& lines) {
    std::size_t n = 0;
    while (n < lines.size() && !lines[n].empty()) ++n;
    std::vector<std::string> header(std::make_move_iterator(lines.begin()),
                                    std::make_move_iterator(lines.begin() + n));
    lines.erase(lines.begin(), lines.begin() + n);
    return HeadersOf(header);
}

std::string SafeAttachmentName(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string out;
    out.reserve(name.size());
    for (char c : name)
        if (c != '\0') out += c;
    if (out == "." || out == "..") out.clear();
    return out;
}

std::string DecodeQuotedPrintable(std::string_view text) {
    static constexpr auto kHex = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<signed char>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<signed char>(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<signed char>(c - 'a' + 10);
        return t;
    }();
    auto hex = [&](char c) { return kHex[static_cast<unsigned char>(c)]; };
    const std::size_t n = text.size();
    // Every input character gives at most one output character, a line break two.
    std::string out(2 * n, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;  // the line is [i, j)
        while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
        std::size_t e = j;
        while (e > i && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
        const bool soft = e > i && text[e - 1] == '=';
        if (soft) --e;
        for (std::size_t k = i; k < e;) {
            const char c = text[k];
            int hi, lo;
            if (c == '=' && k + 2 < e && (hi = hex(text[k + 1])) >= 0 &&
                (lo = hex(text[k + 2])) >= 0) {
                *o++ = static_cast<char>(hi * 16 + lo);
                k += 3;
            } else {
                *o++ = c;
                ++k;
            }
        }
        // A last line without a line end gets none: an attachment keeps its exact length.
        if (j == n) break;
        if (!soft) {
            *o++ = '\r';
            *o++ = '\n';
        }
        i = text[j] == '\r' && j + 1 < n && text[j + 1] == '\n' ? j + 2 : j + 1;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

namespace {

// The bytes of a part's text under its transfer encoding, as they are: "base64" decoded (only
// the bytes 0x21-0x7F count; text that does not decode stays as it is), "quoted-printable"
// decoded, anything else unchanged. NUL bytes and line ends are left alone, so that a UTF-16
// text reaches its charset whole.
std::string DecodeTransfer(std::string&& text, std::string_view encoding) {
    if (encoding == "base64") {
        std::string clean;
        clean.reserve(text.size());
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) <= 0x7F)
                clean += c;
        std::string decoded(clean.size() / 4 * 3 + 3, '\0');
        if (Jconvert::Base64DecodeBuffer(clean.c_str(), decoded.data()) != 0)
            return std::move(text);
        decoded.resize(static_cast<std::size_t>(std::max(Jconvert::Base64DecodedLength, 0)));
        return decoded;
    }
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(text);
    return std::move(text);
}

// PartText of a text of our own, which it uses up: the part's lines are not copied once more.
std::string OwnPartText(std::string&& raw, std::string_view encoding, std::string_view label) {
    std::string text = DecodeTransfer(std::move(raw), encoding);
    std::string().swap(raw);
    charset::ConvertLabelledToSjis(text, label);
    return CrLfLines(text);
}

}  // namespace

std::string DecodeBodyText(std::string_view text, std::string_view encoding) {
    if (encoding == "base64" || encoding == "quoted-printable")
        return CrLfLines(DecodeTransfer(std::string(text), encoding));
    return std::string(text);
}

std::string PartText(std::string_view raw, std::string_view encoding, std::string_view label) {
    return OwnPartText(std::string(raw), encoding, label);
}


// ---- the MIME tree

namespace {

// Containers deeper than this are taken as text: a hostile message cannot make the walk
// scan its lines once per level without end.
constexpr int kMaxDepth = 24;

// Entities walked in one message at most (containers, texts, attachments). Real mail has a
// few dozen at the very most; a message of many thousands of tiny parts would otherwise
// give a stored attachment, and a record of it, for every few bytes of the message. What
// is left of a container once the count is reached becomes one attachment of its lines as
// received, so that nothing of the message is lost.
constexpr int kMaxEntities = 1000;

// The media type of a Content-Type value, lower case: "text/plain" of "Text/Plain; x=y".
std::string MediaType(std::string_view contentType) {
    std::string_view t = contentType.substr(0, contentType.find(';'));
    return LowerText(Trim(t));
}

// A line that can be a header field: "name:" with a name of printable ASCII, or a
// continuation (starts with a blank).
bool LooksLikeHeaderLine(std::string_view line) {
    if (line.empty()) return false;
    if (line[0] == ' ' || line[0] == '\t') return true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == ':') return i > 0;
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return false;
}

// Is line a delimiter of boundary: "--" + boundary (close false) or "--" + boundary + "--"
// (close true), blanks after it allowed?
bool IsDelimiter(std::string_view line, std::string_view boundary, bool& close) {
    if (line.size() < 2 + boundary.size() || line[0] != '-' || line[1] != '-' ||
        line.compare(2, boundary.size(), boundary) != 0)
        return false;
    std::string_view rest = line.substr(2 + boundary.size());
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    close = rest == "--";
    return rest.empty() || close;
}

// The walk works on byte offsets into the source, always at line starts; nothing is kept per
// line, and each container's lines are read once, as its parts are met.
class TreeWalk {
  public:
    // lineCount: the lines of the source; firstBodyLine: the number of the body's first line.
    TreeWalk(ParsedMessage& out, std::string_view source, std::size_t lineCount,
             std::size_t firstBodyLine, const ParseProgress& progress)
        : msg_(out),
          source_(source),
          lineCount_(lineCount),
          firstBodyLine_(firstBodyLine),
          progress_(progress) {}

    // The entity with the header block header (its lines with their line ends) and the body
    // [begin, end) of the source.
    void Entity(std::string_view header, std::size_t begin, std::size_t end, bool inDigest,
                int depth) {
        ++entities_;
        const TextLines headerLines(header);
        const std::string contentType = FieldValue("Content-Type", headerLines);
        std::string type = MediaType(contentType);
        if (type.find('/') == std::string::npos) type = inDigest ? "message/rfc822" : "text/plain";
        const std::string encoding = LowerText(FieldValue("Content-Transfer-Encoding", headerLines));
        std::string boundary;
        if (type.starts_with("multipart/") && depth < kMaxDepth &&
            HeaderParameter(contentType, "boundary", boundary) &&
            Container(boundary, begin, end, type == "multipart/digest", depth))
            return;
        if (type.starts_with("multipart/")) {
            // A container none of whose delimiters is there: its text as one text part.
            Text(contentType, encoding, begin, end);
            return;
        }
        const std::string disposition = FieldValue("Content-Disposition", headerLines);
        std::string name = PartName(contentType, disposition);
        if (type == "text/plain" && !bodyFound_ &&
            !(name.size() && LowerText(disposition).starts_with("attachment"))) {
            Text(contentType, encoding, begin, end);
            return;
        }
        if (type == "message/rfc822" && name.empty()) name = EmlName(encoding, begin, end);
        if (type == "text/html" && !html_) {
            std::string charsetLabel;
            HeaderParameter(contentType, "charset", charsetLabel);
            html_ = OwnPartText(Joined(begin, end), encoding, charsetLabel);
        }
        if (name.empty()) {
            const char* prefix = type == "text/html"       ? ""
                                 : encoding == "base64"     ? text::kAttachmentPartName
                                                            : text::kUnknownPartName;
            name = prefix + std::to_string(++counter_) + (type == "text/html" ? ".html" : "");
        }
        MessagePart part;
        part.name = std::move(name);
        part.encoding = encoding;
        if (encoding == "base64") {
            std::size_t size = 0;
            std::string_view line;
            for (std::size_t i = begin; i < end; size += line.size()) i = NextLine(source_, i, line);
            part.content.reserve(size);
            for (std::size_t i = begin; i < end; part.content += line) i = NextLine(source_, i, line);
        } else {
            part.content = Joined(begin, end);
        }
        msg_.parts.push_back(std::move(part));
    }

    // After the walk: the HTML text as the body when no plain text was found.
    void Finish() {
        if (!bodyFound_ && html_) msg_.body = HtmlToText(*html_);
    }

  private:
    // Splits [begin, end) at the delimiters of boundary and walks each part as its end is
    // found. False when no delimiter line is there at all.
    bool Container(const std::string& boundary, std::size_t begin, std::size_t end, bool digest,
                   int depth) {
        bool open = false;          // a delimiter was met: a part is open
        bool rest = false;          // too many entities: the rest is one attachment
        std::size_t partStart = 0;  // the first byte of the open part
        std::size_t prevStart = 0;  // the line before the current one, and whether it is empty
        bool prevEmpty = false;
        std::size_t stop = end;     // the close delimiter, or the end
        bool closed = false;
        std::size_t lineNo = firstBodyLine_;  // counted at the top only
        // The line break before a delimiter belongs to the delimiter: a part whose text ends
        // in a line break has an empty line last. A part cut off by the end keeps all lines.
        auto partEnd = [&](std::size_t delimiter) {
            return prevEmpty && prevStart >= partStart ? prevStart : delimiter;
        };
        for (std::size_t i = begin; i < end; ++lineNo) {
            if (depth == 0 && progress_ && lineNo % 512 == 511) progress_(lineNo, lineCount_);
            std::string_view line;
            const std::size_t next = NextLine(source_, i, line);
            bool close = false;
            if (IsDelimiter(line, boundary, close)) {
                if (close) {  // the last part is walked below
                    stop = i;
                    closed = true;
                    break;
                }
                if (open && !rest) {
                    if (entities_ >= kMaxEntities)
                        rest = true;
                    else
                        Part(partStart, partEnd(i), digest, depth);
                }
                if (!rest) partStart = next;
                open = true;
            }
            prevStart = i;
            prevEmpty = line.empty();
            i = next;
        }
        if (!open) return false;
        const std::size_t last = closed ? partEnd(stop) : stop;
        if (rest || entities_ >= kMaxEntities)
            Rest(partStart, last);
        else
            Part(partStart, last, digest, depth);
        return true;
    }

    // The part [begin, end) of a container: its header lines, then its body.
    void Part(std::size_t begin, std::size_t end, bool digest, int depth) {
        std::size_t i = begin;
        std::string_view line;
        while (i < end) {
            const std::size_t next = NextLine(source_, i, line);
            if (!LooksLikeHeaderLine(line)) break;
            i = next;
        }
        const std::string_view header = source_.substr(begin, i - begin);
        if (i < end) {
            const std::size_t next = NextLine(source_, i, line);
            if (line.empty()) i = next;
        }
        Entity(header, i, end, digest, depth + 1);
    }

    // The parts of a container past the most a message may have: one attachment of their
    // lines as received.
    void Rest(std::size_t begin, std::size_t end) {
        MessagePart part;
        part.name = text::kUnknownPartName + std::to_string(++counter_);
        part.content = Joined(begin, end);
        msg_.parts.push_back(std::move(part));
    }

    // A text part as the body (the first one) or, when the body is found already, as an
    // attachment like any other part.
    void Text(const std::string& contentType, const std::string& encoding, std::size_t begin,
              std::size_t end) {
        if (bodyFound_) {
            MessagePart part;
            part.encoding = encoding;
            part.name = std::string(encoding == "base64" ? text::kAttachmentPartName
                                                         : text::kUnknownPartName) +
                        std::to_string(++counter_);
            part.content = Joined(begin, end);
            if (encoding == "base64") {
                std::erase(part.content, '\r');
                std::erase(part.content, '\n');
            }
            msg_.parts.push_back(std::move(part));
            return;
        }
        bodyFound_ = true;
        std::string charsetLabel;
        HeaderParameter(contentType, "charset", charsetLabel);
        msg_.body = OwnPartText(Joined(begin, end), encoding, charsetLabel);
    }

    static std::string PartName(const std::string& contentType, const std::string& disposition) {
        std::string file;
        if (!HeaderParameter(disposition, "filename", file)) {
            ForEachParam(contentType, [&](Param&& p) {
                if (p.attribute == "name" && !p.value.empty()) file = std::move(p.value);
                return true;
            });
            std::string extended;
            if (ExtendedParameter(contentType, "name", extended)) file = extended;
        }
        return SafeAttachmentName(file);
    }

    // subject.eml of an attached message.
    std::string EmlName(const std::string& encoding, std::size_t begin, std::size_t end) {
        std::string decoded;
        std::string_view text = source_.substr(begin, end - begin);
        if (encoding == "base64" || encoding == "quoted-printable") {
            decoded = DecodeBodyText(Joined(begin, end), encoding);
            text = decoded;
        }
        // Its header: the lines up to the first empty one.
        std::size_t headerEnd = 0;
        while (headerEnd < text.size()) {
            std::string_view line;
            const std::size_t next = NextLine(text, headerEnd, line);
            if (line.empty()) break;
            headerEnd = next;
        }
        const std::string name =
            FileNameOfSubject(FieldValue("Subject", TextLines(text.substr(0, headerEnd))));
        if (!name.empty()) return name + ".eml";
        return text::kAttachmentPartName + std::to_string(++counter_) + ".eml";
    }

    // Lines [begin, end) of the source, each followed by CR LF.
    std::string Joined(std::size_t begin, std::size_t end) const {
        const TextLines lines(source_.substr(begin, end - begin));
        return JoinCrLf(lines);
    }

    ParsedMessage& msg_;
    bool bodyFound_ = false;
    std::string_view source_;
    std::size_t lineCount_;
    std::size_t firstBodyLine_;
    const ParseProgress& progress_;
    int counter_ = 0;
    int entities_ = 0;
    std::optional<std::string> html_;
};

}  // namespace

std::string JoinMessageLines(std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (std::string& l : lines) {
        out += l;
        out += "\r\n";
        std::string().swap(l);
    }
    lines.clear();
    return out;
}

ParsedMessage ParseMessage(std::string source, const ParseProgress& progress) {
    ParsedMessage message;
    message.source = std::move(source);
    const std::string_view text = message.source;
    const std::size_t lineCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                                  (!text.empty() && text.back() != '\n' ? 1 : 0);
    // The header block ends at the first empty line.
    std::size_t i = 0;
    std::size_t headerLines = 0;
    std::string_view line;
    while (i < text.size()) {
        const std::size_t next = NextLine(text, i, line);
        if (line.empty()) break;
        i = next;
        ++headerLines;
    }
    const std::string_view header = text.substr(0, i);
    message.headers = HeadersOf(TextLines(header));
    std::size_t firstBodyLine = headerLines;
    if (i < text.size()) {  // the empty line ending the header block
        i = NextLine(text, i, line);
        ++firstBodyLine;
    }
    TreeWalk walk(message, text, lineCount, firstBodyLine, progress);
    walk.Entity(header, i, text.size(), false, 0);
    walk.Finish();
    return message;
}

std::string FileNameOfSubject(std::string_view subject) {
    constexpr std::size_t kMaxName = 120;
    std::string out;
    for (std::size_t i = 0; i < subject.size(); ++i) {
        const auto u = static_cast<unsigned char>(subject[i]);
        const bool lead = (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
        if (lead && i + 1 < subject.size()) {
            if (out.size() + 2 > kMaxName) break;
            out += subject[i];
            out += subject[++i];
            continue;
        }
        if (out.size() + 1 > kMaxName) break;
        const bool bad = u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(static_cast<char>(u)) != std::string_view::npos;
        out += bad ? '_' : static_cast<char>(u);
    }
    // Trimmed of blanks and dots at both ends (a name of dots only is no name).
    const std::size_t first = out.find_first_not_of(" .");
    if (first == std::string::npos) return {};
    const std::size_t last = out.find_last_not_of(" .");
    return out.substr(first, last - first + 1);
}

}  // namespace zel
