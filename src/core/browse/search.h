#pragma once
// Conditions of the quick search, built without a server. Pure functions; all texts are
// Shift_JIS bytes in std::string.
//
// The quick search lists every message whose chosen column contains the typed text. The text
// is data, never SQL: it enters the condition as a SqlSjisLiteral, readable where the
// detailed search shows the condition. It acts only as a LIKE pattern: "%" and "_" keep their
// pattern meaning, and every other typed character, quotes, backslashes and the second byte
// 0x5C of a double-byte character (表, ソ) included, matches only itself (the escape
// character "!" is escaped).

#include <string>
#include <string_view>

namespace zel {

// The columns of the quick search's drop-down list, by position.
inline constexpr std::string_view kQuickSearchColumns[] = {"mailfrom", "subject", "body",
                                                           "recipients", "header"};
inline constexpr int kQuickSearchColumnCount = 5;

// The column of list position index; "" outside the list.
std::string_view QuickSearchColumn(int index);

// The escape character of the quick search's LIKE patterns. It is never the second byte of a
// Shift_JIS character (those are 40-7E and 80-FC).
inline constexpr char kLikeEscape = '!';

// text with each kLikeEscape doubled, so that it matches itself; "%" and "_" stay pattern
// characters. Walks the text by Shift_JIS characters: a double-byte character is copied whole,
// so its second byte is never taken for a character of its own.
std::string LikeEscape(std::string_view text);

// column + " like " + SqlSjisLiteral("%" + LikeEscape(text) + "%") + " escape '!'": the
// messages whose column contains text, compared as the column's own sjis text (letters
// without regard to case, a double-byte character only as a whole).
//
// With useIndex (the store's full-text index is on, core/store/fulltext.h) and a column the
// index covers (mailfrom, subject, body), the LIKE test is preceded by the index's test,
// FulltextPrefilter(column, text) + " and ": the server then reads only the rows the index
// names, and LIKE keeps the result exactly what it is without the index. A text the index
// cannot narrow (one character, "%") gets the LIKE test alone.
std::string QuickSearchCondition(std::string_view column, std::string_view text,
                                 bool useIndex = false);

}  // namespace zel
