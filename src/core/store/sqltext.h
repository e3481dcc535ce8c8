#pragma once
// SQL text of the mail store, built without a server: text literals, body chunks, date-times,
// the fixed statement texts and the reading rule of the table-initialisation script.
// Every function here is pure; all text is Shift_JIS bytes in std::string.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QDateTime;

namespace zel {

// Initial text of the mail list query (two lines joined by CR LF): folder 0, which lists the
// editor's working rows only.
inline constexpr std::string_view kSQLQuery1Initial =
    "select m_id,flag,state.name,mailfrom,date,subject,body,\r\n"
    "size,state.s_id from mail,state where mail.s_id=state.s_id and d_id=0";

// Initial text of the address list query: address folder 0.
inline constexpr std::string_view kSQLQuery4Initial =
    "select u_id,d_id,name,kana,company,belong,zip,address,tel,fax,email,homepage,memo "
    "from address where d_id=0 order by kana";

// Sent right after connecting: a non-strict session, so that invalid Shift_JIS bytes are
// stored as "?" instead of failing the whole message.
inline constexpr std::string_view kSessionSqlMode = "SET SESSION sql_mode=''";

// Also sent right after connecting: every statement sees what other clients have committed
// when it starts, also inside a transaction, so the "max + 1" id allocation and the
// attachment number rule see the rows another program stored meanwhile.
inline constexpr std::string_view kSessionIsolation =
    "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED";

// Gives a row when the store has its mail table (the tables were made already).
inline constexpr std::string_view kMailTableExists = "show tables like 'mail'";

// Most hexadecimal digits one body chunk collects before it is closed (400000 bytes).
inline constexpr std::size_t kSqlChunkLimit = 800000;

// Every text from a user or a message enters SQL through this: CHAR( + the bytes as unsigned
// decimal numbers separated by "," without spaces + ). "abc" gives CHAR(97,98,99); the empty
// text gives ''. Only digits and commas reach the statement, so quotes, backslashes and
// bytes that are not valid Shift_JIS arrive unchanged (the last only in a non-strict
// session, where the server turns each into "?").
std::string SqlChar(std::string_view bytes);

// The same text as a readable literal of the sjis character set, for conditions the user is
// shown and may edit: _sjis' + the text + '. Only for statements sent over the store's sjis
// connection in its session mode (kSessionSqlMode: backslashes escape). The text is walked
// by Shift_JIS characters exactly as the server's reader walks the statement (a lead 81-9F or
// E0-FC followed by a trail 40-7E or 80-FC is one character, taken whole, so the trail 0x5C
// of 表 or ソ stays as it is); of the other bytes, ' becomes '' , \ becomes \\ and NUL
// becomes \0. A quote can therefore never end the literal early, whatever the bytes.
std::string SqlSjisLiteral(std::string_view bytes);

// The same text as UNHEX(' + two upper-case hexadecimal digits per byte + '); the empty text
// gives ''. Like CHAR(...) it is a binary string made at run time, whose bytes reach the
// column unchanged (invalid Shift_JIS as "?" in a non-strict session, where a hexadecimal
// literal X'..' would fail the statement), and only hex digits reach the statement; but the
// server reads it several times faster. Used for the long texts of a received message.
std::string SqlHex(std::string_view bytes);

// A long text as a list of SqlHex expressions whose concatenation is the text. The bytes are
// turned into digit pairs collected into a chunk; after each byte, when the chunk holds more
// than kSqlChunkLimit digits, it becomes an entry and a new chunk starts. A non-empty chunk at
// the end becomes the last entry, so no entry is ever empty. The empty text gives the single
// entry ''.
// A chunk never ends between the two bytes of a Shift_JIS character (lead 81-9F or E0-FC
// followed by a trail 40-7E or 80-FC): when the byte that passes the limit is such a lead,
// the entry ends after its trail byte. Each entry is stored by a statement of its own into
// an sjis column, where a lead byte cut off from its trail would become "?".
std::vector<std::string> SqlCharChunks(std::string_view bytes);
// The bytes of those entries, for statements that take them as parameters (TDM1::ExecParams);
// the empty text gives one empty entry.
std::vector<std::string_view> SqlChunkBytes(std::string_view bytes);

// A text parameter of a statement (TDM1::ExecParams). A bare "?" would make the server refuse
// the whole statement for one byte that is not valid Shift_JIS; converted, each such byte
// becomes "?" and every valid byte is kept, as with CHAR(...) in a non-strict session.
inline constexpr std::string_view kTextParam = "CONVERT(? USING sjis)";

// "update mail set body=concat(body," + kTextParam + ") where m_id=" + id: BodyAppendSql for
// a parameter.
std::string BodyAppendParamSql(std::int64_t mId);

// "update mail set body=concat(body," + entry + ") where m_id=" + id: appends one further
// SqlCharChunks entry to a stored body.
std::string BodyAppendSql(std::int64_t mId, std::string_view entry);

// A date-time as an SQL literal: 'yyyy-mm-dd hh:nn:ss' (24-hour clock, single quotes
// included). SqlDateText gives the same without the quotes.
std::string SqlDateText(int year, int month, int day, int hour, int minute, int second);
std::string SqlDateText(const QDateTime& t);
std::string SqlDateTime(const QDateTime& t);

// Reading rule of the table-initialisation script. Lines are joined WITHOUT any separator.
// A line holding ";" loses its first ";" and ends the statement being collected (text after
// that ";" stays in it); the statement is then complete. Text after the last ";" is dropped.
// Statements come back in script order, exactly as they would be executed.
std::vector<std::string> SplitInitScript(const std::vector<std::string>& lines);

// Cuts file contents into lines at CR LF, LF or CR, the breaks removed. A break at the very
// end does not start another line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace zel
