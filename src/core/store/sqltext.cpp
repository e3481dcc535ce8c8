#include "core/store/sqltext.h"

#include <QDateTime>
#include <cstdio>

#include "codec/sjis_bytes.h"

namespace zel {

namespace {

using Jconvert::IsSjisLead;
using Jconvert::IsSjisTrail;

// Appends the decimal digits of b followed by ",".
inline void AppendPiece(std::string& out, unsigned char b) {
    if (b >= 100) {
        out += static_cast<char>('0' + b / 100);
        out += static_cast<char>('0' + b / 10 % 10);
    } else if (b >= 10) {
        out += static_cast<char>('0' + b / 10);
    }
    out += static_cast<char>('0' + b % 10);
    out += ',';
}

// Appends b as two upper-case hexadecimal digits.
inline void AppendHex(std::string& out, unsigned char b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
}

// Turns a chunk of hexadecimal digits into UNHEX('...').
inline std::string CloseHexChunk(const std::string& chunk) {
    std::string entry;
    entry.reserve(chunk.size() + 9);
    entry += "UNHEX('";
    entry += chunk;
    entry += "')";
    return entry;
}

}  // namespace

std::string SqlHex(std::string_view bytes) {
    if (bytes.empty()) return "''";
    std::string out;
    out.reserve(9 + bytes.size() * 2);
    out += "UNHEX('";
    for (char c : bytes) AppendHex(out, static_cast<unsigned char>(c));
    out += "')";
    return out;
}

std::string SqlChar(std::string_view bytes) {
    if (bytes.empty()) return "''";
    std::string out;
    out.reserve(5 + bytes.size() * 4);
    out += "CHAR(";
    for (char c : bytes) AppendPiece(out, static_cast<unsigned char>(c));
    out.back() = ')';
    return out;
}

std::vector<std::string> SqlCharChunks(std::string_view bytes) {
    std::vector<std::string> list;
    if (bytes.empty()) {
        list.emplace_back("''");
        return list;
    }
    std::string chunk;
    chunk.reserve(kSqlChunkLimit + 8);
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        AppendHex(chunk, b);
        if (IsSjisLead(b) && i + 1 < n && IsSjisTrail(static_cast<unsigned char>(bytes[i + 1])))
            AppendHex(chunk, static_cast<unsigned char>(bytes[++i]));
        if (chunk.size() > kSqlChunkLimit) {
            list.push_back(CloseHexChunk(chunk));
            chunk.clear();
        }
    }
    if (!chunk.empty()) list.push_back(CloseHexChunk(chunk));
    return list;
}

std::string BodyAppendSql(std::int64_t mId, std::string_view entry) {
    std::string sql = "update mail set body=concat(body,";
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
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace zel
