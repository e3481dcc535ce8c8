#pragma once
// The full-text index of the mail store: the table mail_fts (engine Mroonga) holding the
// subject, body and sender of every message of mail, with a full-text index over each of the
// three columns, kept in step with mail by triggers on mail, whoever writes to it (zelmail,
// zelctl, the user's own SQL). The index cuts text into pairs of characters (bigrams, ASCII
// too), after folding letter case, full-width letters and digits and half-width katakana.
//
// A condition finds messages through it as
//   m_id in (select m_id from mail_fts where match(body) against('"請求書"' in boolean mode))
// The quick search puts such a test before its LIKE test (FulltextPrefilter), so it lists
// exactly what LIKE lists while the server reads only the bodies the index names.
//
// A server without Mroonga keeps the store as it is: FulltextOn refuses with
// kNoFulltextEngine and every search goes on with LIKE alone.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zel {

class TDM1;
struct DbParams;

// The index table and its triggers. The trigger names begin with "mail_fts_"; other triggers
// on mail are left alone.
inline constexpr std::string_view kFulltextTable = "mail_fts";

// "このｻｰﾊﾞｰには全文検索のｴﾝｼﾞﾝ Mroonga がありません。全文検索の索引は作れません。"
inline constexpr char kNoFulltextEngine[] =
    "\x82\xB1\x82\xCC\xBB\xB0\xCA\xDE\xB0\x82\xC9\x82\xCD\x91S\x95\xB6\x8C\x9F\x8D\xF5\x82\xCC"
    "\xB4\xDD\xBC\xDE\xDD Mroonga \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
    "B\x91S\x95\xB6\x8C\x9F\x8D\xF5\x82\xCC\x8D\xF5\x88\xF8\x82\xCD\x8D\xEC\x82\xEA\x82\xDC\x82"
    "\xB9\x82\xF1\x81"
    "B";

// "ｸﾗｽﾀ (Galera) のｻｰﾊﾞｰでは全文検索の索引は作れません。索引はﾉｰﾄﾞ間で複製されません。"
inline constexpr char kFulltextOnCluster[] =
    "\xB8\xD7\xBD\xC0 (Galera) \x82\xCC\xBB\xB0\xCA\xDE\xB0\x82\xC5\x82\xCD\x91S\x95\xB6\x8C\x9F\x8D\xF5\x82\xCC\x8D\xF5\x88\xF8\x82\xCD\x8D\xEC\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x81" "B\x8D\xF5\x88\xF8\x82\xCD\xC9\xB0\xC4\xDE\x8A\xD4\x82\xC5\x95\xA1\x90\xBB\x82\xB3\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x81" "B";

enum class FulltextState {
    NoEngine,  // the server has no Mroonga (nor the table)
    Off,       // no index table
    On,        // the table and all its triggers: searches may use it
    Partial,   // the table without all its triggers (a build that stopped half-way): not used
};

// Whether the server offers the Mroonga engine.
bool FulltextEngineAvailable(TDM1& dm);

// The state of the store's index, on the main connection.
FulltextState ReadFulltextState(TDM1& dm);

// Whether searches may use the index: ReadFulltextState is On. False without a connection.
bool FulltextUsable(TDM1& dm);

// Called while the index is made: messages copied of total (about; total read at the start),
// then, with indexing true, once before the index is built over the copied texts (the longer
// part, without further calls).
using FulltextProgress =
    std::function<void(std::int64_t done, std::int64_t total, bool indexing)>;

// Makes the index anew: drops a previous one, creates mail_fts
// (without its full-text keys), then the triggers, then fills the table from mail in batches
// of m_id ranges, removes the rows of messages deleted while it was filling, and last adds the
// full-text keys, which the engine builds over the whole table at once. Writes to mail during
// the build are kept: the triggers exist before the first row is copied, so a message written
// meanwhile reaches mail_fts through them, and a batch copies a row only when the trigger has
// not put it there already (INSERT IGNORE keeps the trigger's newer row); while the keys are
// built, a write to mail waits for the table and then goes on. Searches use the index only
// once the keys exist (ReadFulltextState). Throws ZelError with
// kNoFulltextEngine when the server lacks Mroonga, with kFulltextOnCluster on a node of a
// Galera cluster (the engine's tables are not replicated, and the triggers do not run for
// rows another node wrote, so each node's index would differ), or the server's error (the index is then
// left Partial or Off and not used).
// The build runs on a connection of its own to params (readTimeout raised to
// kFulltextBuildTimeout: building the keys over a million messages is one statement of many
// minutes).
void FulltextOn(const DbParams& params, const FulltextProgress& progress = {});

// How long the build's connection waits for one statement: 6 hours.
inline constexpr unsigned kFulltextBuildTimeout = 6 * 3600;

// Drops the triggers and the table; nothing happens when there is no index.
void FulltextOff(TDM1& dm);

// Rows of mail_fts and its size on the server in bytes (data + index as the server reports
// them); both -1 when there is no table.
struct FulltextSize {
    std::int64_t rows = -1;
    std::int64_t bytes = -1;
};
FulltextSize ReadFulltextSize(TDM1& dm);

// Statements FulltextOn runs: the table, its full-text keys, one trigger (exposed for the
// tests).
std::string FulltextCreateTableSql();
std::string FulltextAddIndexSql();
std::string FulltextTriggerSql(std::string_view event);  // "insert", "update", "delete", "rename"

// The search text of a boolean-mode MATCH that every message whose column contains text (as
// LIKE '%text%' finds it, "%" and "_" as pattern characters) matches too: each run of at
// least two characters between pattern characters and blanks becomes a required phrase
// +"run", with '"' and '\' escaped inside it (walking by Shift_JIS characters, so the second
// byte 0x5C of 表 or ソ stays as it is). "" when no run is long enough to narrow the search
// (a single character, "%"): the caller then leaves the index out.
// A half-width katakana at the end of a run is left out of it, as are voiced marks at its
// start: the index joins ﾊ and a following ﾞ into バ, so a run ending in ﾊ would miss ﾊﾞ.
std::string FulltextBooleanQuery(std::string_view text);

// "m_id in (select m_id from mail_fts where match(column) against(" +
// SqlSjisLiteral(FulltextBooleanQuery(text)) + " in boolean mode))", or "" when
// FulltextBooleanQuery gives "" or the column has no index (only mailfrom, subject and body
// have one).
std::string FulltextPrefilter(std::string_view column, std::string_view text);

// Whether the column has a full-text index in mail_fts.
bool FulltextColumn(std::string_view column);

}  // namespace zel
