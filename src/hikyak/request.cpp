/*
 * Parses the send request file's bytes into lines, finds name=value keys by a letter-case-blind
 * match, collects the body after the "body" line, and gathers it all into a SendRequest.
 * SplitLines runs first; every other lookup works on its output. RequestValue searches every line,
 * while HeaderValue stops at "body", and ReadRequest uses the latter for the optional keys.
 * LogEntry, JisToSjis and ParseWholeNumber serve the window: the first two build the shown log,
 * and the last checks the port text.
 */
#include "request.h"

#include <cctype>
#include <climits>

namespace hikyak {

// Examples: "a\r\nb\n" gives ["a","b"], and "a\n\nb" gives ["a","","b"]. Empty input gives no
// lines.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            // CR LF is taken as one break, but a lone CR and a lone LF each end a line, so "\r\r"
            // gives two empty lines.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Only text after the last break is added here, so a trailing break adds no empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

namespace {

// Compares byte by byte with tolower on unsigned values, so ASCII letters match in either case and
// other bytes must match exactly.
bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string RequestValue(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        // Splits at the first "=", so "subject=a=b" gives "a=b". After "body" is also searched,
        // and the first match in file order wins.
        if (eq != std::string::npos && SameKey(line.substr(0, eq), key)) return line.substr(eq + 1);
    }
    return std::string();
}

std::string HeaderValue(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        // Stopping here keeps a body line such as "charset=UTF-8" from being read as a setting.
        if (line == "body") break;
        size_t eq = line.find('=');
        if (eq != std::string::npos && SameKey(line.substr(0, eq), key)) return line.substr(eq + 1);
    }
    return std::string();
}

std::string RequestBody(const std::vector<std::string>& lines) {
    std::string body;
    bool inBody = false;
    for (const std::string& line : lines) {
        // Each line gets LF, so a non-empty body always ends in "\n" and CR LF in the body becomes
        // LF. Any later line that is exactly "body" is kept as text.
        if (inBody)
            body += line + "\n";
        else if (line == "body")
            inBody = true;
    }
    return body;
}

SendRequest ReadRequest(const std::vector<std::string>& lines) {
    SendRequest r;
    r.host = RequestValue(lines, "smtphost");
    r.port = RequestValue(lines, "smtpport");
    r.to = RequestValue(lines, "mailto");
    r.cc = RequestValue(lines, "cc");
    r.bcc = RequestValue(lines, "bcc");
    r.from = RequestValue(lines, "from");
    r.subject = RequestValue(lines, "subject");
    r.attachments = RequestValue(lines, "attachement");
    r.extraHeader = RequestValue(lines, "Replay-To");
    r.body = RequestBody(lines);
    r.user = HeaderValue(lines, "smtpuser");
    r.caFile = HeaderValue(lines, "cafile");
    r.inReplyTo = HeaderValue(lines, "inreplyto");
    r.references = HeaderValue(lines, "references");
    r.security = HeaderValue(lines, "security");
    // Only a "charset" value equal to UTF-8 in any letter case, e.g. "utf-8", changes the default
    // ISO-2022-JP.
    if (SameKey(HeaderValue(lines, "charset"), "UTF-8")) r.charset = "UTF-8";
    return r;
}

std::string LogEntry(const SendRequest& r) {
    return "HOST=" + r.host + "\nTO=" + r.to + "\nCC=" + r.cc + "\nBCC=" + r.bcc +
           "\nFROM=" + r.from + "\nSUBJECT=" + r.subject + "\nATTACHE=" + r.attachments +
           "\nBODY=" + r.body + "\nHEAD=" + r.extraHeader;
}

std::string JisToSjis(const std::string& jis) {
    enum class Mode { Ascii, Double, Kana } mode = Mode::Ascii;
    std::string out;
    out.reserve(jis.size());
    for (size_t i = 0; i < jis.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(jis[i]);
        // Needs both bytes after ESC to be present. An escape cut off at the end is copied as
        // plain bytes.
        if (c == 0x1B && i + 2 < jis.size()) {
            const std::string seq = jis.substr(i + 1, 2);
            if (seq == "$B" || seq == "$@") {
                mode = Mode::Double;
            } else if (seq == "(B" || seq == "(J") {
                mode = Mode::Ascii;
            } else if (seq == "(I") {
                mode = Mode::Kana;
            } else {
                // An unknown escape keeps ESC and the mode. The two bytes after it are then read
                // as ordinary input.
                out += jis[i];
                continue;
            }
            i += 2;
            continue;
        }
        // A line break ends a double-byte run whether or not its escape came.
        if (c == '\r' || c == '\n') mode = Mode::Ascii;
        // Half-width kana bytes 0x21..0x5F are moved up by 0x80 into the Shift_JIS single-byte
        // range 0xA1..0xDF.
        if (mode == Mode::Kana && c >= 0x21 && c <= 0x5F) {
            out += static_cast<char>(c + 0x80);
        } else if (mode == Mode::Double && c >= 0x21 && c <= 0x7E && i + 1 < jis.size() &&
                   static_cast<unsigned char>(jis[i + 1]) >= 0x21 &&
                   static_cast<unsigned char>(jis[i + 1]) <= 0x7E) {
            // Row and cell to Shift_JIS. For example, 0x30 0x21 gives s1 = (0x31>>1)+0x70 = 0x88,
            // and since 0x30 is even s2 = 0x21+0x7E = 0x9F. Likewise, 0x21 0x21 gives 0x81 0x40.
            const unsigned j1 = c, j2 = static_cast<unsigned char>(jis[++i]);
            const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
            const unsigned s2 = j2 + ((j1 & 1) != 0 ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
            out += static_cast<char>(s1);
            out += static_cast<char>(s2);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool ParseWholeNumber(const std::string& text, int& value) {
    size_t i = 0;
    bool negative = false;
    // A lone sign, like empty text, is refused at the next line.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
        // The cap INT_MAX+1 lets "-2147483648" through and keeps v from overflowing on long digit
        // runs.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    // Catches "2147483648", which passed the loop's cap but is over INT_MAX when positive.
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace hikyak
