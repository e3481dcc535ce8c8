/*
 * Builds SQL text for the mail store from raw Shift_JIS bytes: the CHAR(...), UNHEX('...') and
 * _sjis'...' forms of a text, the split of a long text into pieces that never separate a two-byte
 * character, the body-append updates, date-time literals, and the line and statement splitting of
 * the initialisation script. No function keeps state. SqlCharChunks turns each piece from
 * SqlChunkBytes into SqlHex, so both lists cut the text at the same places.
 */
#include "core/store/sqltext.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>

#include "codec/sjis_bytes.h"

namespace zel {

namespace {

using Jconvert::IsSjisLead;
using Jconvert::IsSjisTrail;

// Appends the decimal digits of b followed by ",".
inline void AppendPiece(std::string& out, unsigned char b) {
    // The hundreds case also writes the middle digit when it is zero: 105 gives "1", "0", "5",
    // then ",".
    if (b >= 100) {
        out += static_cast<char>('0' + b / 100);
        out += static_cast<char>('0' + b / 10 % 10);
    } else if (b >= 10) {
        out += static_cast<char>('0' + b / 10);
    }
    out += static_cast<char>('0' + b % 10);
    out += ',';
}

// UNHEX(' + two upper-case hexadecimal digits per byte of bytes + ').
std::string HexExpression(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    static constexpr std::string_view kOpen = "UNHEX('", kClose = "')";
    // Sized exactly to 7 + 2n + 2 characters and filled through a pointer: the byte 0x41 gives
    // UNHEX('41'), 11 characters.
    std::string out(kOpen.size() + bytes.size() * 2 + kClose.size(), '\0');
    char* p = out.data();
    p = std::copy(kOpen.begin(), kOpen.end(), p);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 15];
    }
    std::copy(kClose.begin(), kClose.end(), p);
    return out;
}

}  // namespace

std::string SqlHex(std::string_view bytes) {
    // An empty text becomes the literal '' rather than an empty UNHEX().
    if (bytes.empty()) return "''";
    return HexExpression(bytes);
}

std::string SqlChar(std::string_view bytes) {
    if (bytes.empty()) return "''";
    std::string out;
    // That is 5 for "CHAR(" and at most 4 per byte ("255,"); the last comma turns into ")", so out
    // never grows past this.
    out.reserve(5 + bytes.size() * 4);
    out += "CHAR(";
    for (char c : bytes) AppendPiece(out, static_cast<unsigned char>(c));
    // bytes is non-empty here, so out ends with the comma of the last piece: "ab" gives
    // CHAR(97,98).
    out.back() = ')';
    return out;
}

std::string SqlSjisLiteral(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8 + 8);
    out += "_sjis'";
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        // A lead byte at the end, or one not followed by a trail, takes the single-byte branches
        // below and is copied unchanged unless it is a quote, a backslash or NUL.
        if (IsSjisLead(static_cast<unsigned char>(c)) && i + 1 < n &&
            IsSjisTrail(static_cast<unsigned char>(bytes[i + 1]))) {
            out += c;
            out += bytes[++i];
        } else if (c == '\'') {
            out += "''";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::vector<std::string_view> SqlChunkBytes(std::string_view bytes) {
    std::vector<std::string_view> list;
    // Two digits a byte: a chunk closes once it holds more than this many bytes.
    constexpr std::size_t kChunkBytes = kSqlChunkLimit / 2;
    const std::size_t n = bytes.size();
    if (n <= kChunkBytes) {  // one chunk: no boundary to keep in step with
        list.push_back(bytes);
        return list;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A lead and trail pair moves i onto the trail, so the limit test sees the pair's end.
        // With start 0, a lone byte at index 400000 closes an entry of 400001 bytes; if index
        // 400000 is a lead followed by a trail, i becomes 400001 and the entry holds 400002.
        if (IsSjisLead(b) && i + 1 < n && IsSjisTrail(static_cast<unsigned char>(bytes[i + 1])))
            ++i;
        if (i + 1 - start > kChunkBytes) {
            list.push_back(bytes.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    // start equals n when the last byte closed a chunk, so the list never gets an empty entry.
    if (start < n) list.push_back(bytes.substr(start));
    return list;
}

std::vector<std::string> SqlCharChunks(std::string_view bytes) {
    std::vector<std::string> list;
    for (std::string_view chunk : SqlChunkBytes(bytes)) list.push_back(SqlHex(chunk));
    return list;
}

std::string BodyAppendParamSql(std::int64_t mId) {
    return "update mail set body=concat(body," + std::string(kTextParam) +
           ") where m_id=" + std::to_string(mId);
}

std::string BodyAppendSql(std::int64_t mId, std::string_view entry) {
    std::string sql = "update mail set body=concat(body,";
    // The extra 40 covers ") where m_id=" and the digits of any 64-bit id.
    sql.reserve(sql.size() + entry.size() + 40);
    sql += entry;
    sql += ") where m_id=";
    sql += std::to_string(mId);
    return sql;
}

std::string SqlDateText(int year, int month, int day, int hour, int minute, int second) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return buf;
}

// Date and time are taken as t holds them, with no time-zone conversion; milliseconds are dropped.
std::string SqlDateText(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return SqlDateText(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second());
}

std::string SqlDateTime(const QDateTime& t) { return "'" + SqlDateText(t) + "'"; }

std::vector<std::string> SplitInitScript(const std::vector<std::string>& lines) {
    std::vector<std::string> statements;
    std::string statement;
    for (const std::string& line : lines) {
        // Only the first ';' on a line counts. Lines "create table t" and "(a int);" give "create
        // table t(a int)", and a line "a;b;" adds "ab;".
        const std::size_t semi = line.find(';');
        if (semi == std::string::npos) {
            statement += line;
            continue;
        }
        statement.append(line, 0, semi);
        statement.append(line, semi + 1, std::string::npos);
        statements.push_back(std::move(statement));
        statement.clear();
    }
    return statements;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF is one break, so "a\r\n\nb" gives "a", "", "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A last line without a break is kept, and empty text gives no lines.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace zel
