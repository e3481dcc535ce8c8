/*
 * Builds, inspects, removes and queries a Mroonga copy of mail's subject, body and mailfrom.
 * FulltextOn works on its own connection. It checks the engine and the cluster flag, drops any old
 * index, creates the table and the four triggers, copies mail in m_id batches, and adds the three
 * full-text keys last. ReadFulltextState counts those same objects to decide whether searches may
 * use them. For searching, FulltextBooleanQuery walks Shift_JIS characters to turn a LIKE text
 * into required phrases, and FulltextPrefilter wraps them in an m_id subquery.
 */
#include "core/store/fulltext.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "codec/sjis_bytes.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"

namespace zel {

namespace {

// Bigrams over every kind of character (ASCII words too, so that any part of a word is
// found), and the normaliser that folds case, full-width ASCII and half-width katakana.
constexpr std::string_view kIndexComment =
    "COMMENT 'tokenizer \"TokenBigramSplitSymbolAlphaDigit\", normalizer \"NormalizerAuto\"'";

// Paired by index with kTriggerEvents: FulltextTriggerSql(kTriggerEvents[i]) creates the trigger
// named kTriggerNames[i]. ReadFulltextState requires all four for On.
constexpr std::string_view kTriggerNames[] = {"mail_fts_ai", "mail_fts_au", "mail_fts_au_id",
                                              "mail_fts_ad"};
constexpr std::string_view kTriggerEvents[] = {"insert", "update", "rename", "delete"};

// Ids copied by one statement of the fill: a few MB of text, a statement of a second or so.
constexpr std::int64_t kFillBatch = 2000;

std::string NameList() {
    std::string list;
    for (std::string_view n : kTriggerNames) {
        if (!list.empty()) list += ",";
        list += "'";
        list += n;
        list += "'";
    }
    return list;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsHalfKana(unsigned char c) { return c >= 0xA6 && c <= 0xDD; }
bool IsVoicedMark(unsigned char c) { return c == 0xDE || c == 0xDF; }

// One run of the search text, as Shift_JIS characters (each 1 or 2 bytes).
struct Run {
    std::vector<std::string_view> chars;
};

// Turns the collected run into one required phrase or nothing, and always empties the run.
// Example: run ﾊﾞｽ loses its final ｽ, keeps ﾊ and ﾞ, counts one character and adds nothing; run ab
// adds +"ab".
void AddPhrase(std::string& query, Run& run) {
    auto& c = run.chars;
    std::size_t marks = 0;
    // In a message, a leading voiced mark may follow whatever the preceding '%' or '_' matched,
    // and the index folds the two into one character, so the mark cannot be required on its own.
    while (marks < c.size() && c[marks].size() == 1 &&
           IsVoicedMark(static_cast<unsigned char>(c[marks][0])))
        ++marks;
    c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(marks));
    if (!c.empty() && c.back().size() == 1 && IsHalfKana(static_cast<unsigned char>(c.back()[0])))
        c.pop_back();
    std::size_t counted = 0;
    // Voiced marks inside the run stay in the phrase but are not counted, because the index folds
    // each one into the kana before it.
    for (std::string_view ch : c)
        if (!(ch.size() == 1 && IsVoicedMark(static_cast<unsigned char>(ch[0])))) ++counted;
    if (counted >= 2) {
        if (!query.empty()) query += ' ';
        query += "+\"";
        for (std::string_view ch : c) {
            if (ch.size() == 1 && (ch[0] == '"' || ch[0] == '\\')) query += '\\';
            query += ch;
        }
        query += '"';
    }
    c.clear();
}

bool OnCluster(TDM1& dm) {
    ScopedRelease release(dm);
    try {
        // Any DbError other than a connection failure is read as no cluster. A lost connection
        // propagates, so FulltextOn stops.
        dm.OpenSql("select @@global.wsrep_on");
    } catch (const DbError& e) {
        if (e.IsConnectionFailure()) throw;
        return false;  // a server built without the cluster's replication
    }
    return !dm.SQLQuery2().Eof() && dm.SQLQuery2().FieldAsInt(0) != 0;
}

}  // namespace

bool FulltextColumn(std::string_view column) {
    return column == "mailfrom" || column == "subject" || column == "body";
}

std::string FulltextBooleanQuery(std::string_view text) {
    std::string query;
    Run run;
    // Two bytes form one character only when a lead byte is followed by a valid trail byte;
    // otherwise the byte stands alone. Example: "請求書 %a_bc" gives the runs 請求書, a and bc, and the
    // query +"請求書" +"bc". The run a is dropped because it is a single character.
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (Jconvert::IsSjisLead(b) && i + 1 < text.size() &&
            Jconvert::IsSjisTrail(static_cast<unsigned char>(text[i + 1])))
            len = 2;
        const std::string_view ch = text.substr(i, len);
        i += len;
        const bool fullWidthSpace = ch == "\x81\x40";
        // '%' and '_' end a run because LIKE lets them match any text, so the characters on either
        // side need not be adjacent in the message.
        if (fullWidthSpace || (len == 1 && (IsBlank(b) || b == '%' || b == '_' || b == 0))) {
            AddPhrase(query, run);
            continue;
        }
        run.chars.push_back(ch);
    }
    AddPhrase(query, run);
    return query;
}

std::string FulltextPrefilter(std::string_view column, std::string_view text) {
    if (!FulltextColumn(column)) return {};
    const std::string query = FulltextBooleanQuery(text);
    if (query.empty()) return {};
    std::string sql = "m_id in (select m_id from mail_fts where match(";
    // The column goes into the SQL unquoted; FulltextColumn above limits it to the three indexed
    // names.
    sql += column;
    sql += ") against(";
    sql += SqlSjisLiteral(query);
    sql += " in boolean mode))";
    return sql;
}

std::string FulltextCreateTableSql() {
    return "CREATE TABLE mail_fts (m_id INT NOT NULL, subject TEXT, body LONGTEXT, mailfrom TEXT,"
           " PRIMARY KEY (m_id)) ENGINE=Mroonga DEFAULT CHARSET=sjis";
}

std::string FulltextAddIndexSql() {
    std::string sql = "ALTER TABLE mail_fts";
    const char* sep = " ";
    // One ALTER with three ADD clauses, "ALTER TABLE mail_fts ADD FULLTEXT KEY mail_fts_subject
    // (subject) COMMENT ..., ADD ...", so all keys are built by a single statement.
    // ReadFulltextState expects exactly three.
    for (std::string_view column : {"subject", "body", "mailfrom"}) {
        sql += sep;
        sql += "ADD FULLTEXT KEY mail_fts_";
        sql += column;
        sql += " (";
        sql += column;
        sql += ") ";
        sql += kIndexComment;
        sep = ", ";
    }
    return sql;
}

std::string FulltextTriggerSql(std::string_view event) {
    // REPLACE lets a trigger overwrite a row that the fill's INSERT IGNORE copied first, while the
    // fill never overwrites a row a trigger wrote.
    if (event == "insert")
        return "CREATE TRIGGER mail_fts_ai AFTER INSERT ON mail FOR EACH ROW"
               " REPLACE INTO mail_fts (m_id,subject,body,mailfrom)"
               " VALUES (NEW.m_id,NEW.subject,NEW.body,NEW.mailfrom)";
    // <=> treats NULL and NULL as equal, so texts that stay NULL cause no rewrite. A changed m_id
    // always writes a row under the new id.
    if (event == "update")
        // Only when a text changed: marking read or moving a message leaves the index alone.
        // Compared as bytes, so that a change of letter case or of trailing blanks counts.
        return "CREATE TRIGGER mail_fts_au AFTER UPDATE ON mail FOR EACH ROW"
               " REPLACE INTO mail_fts (m_id,subject,body,mailfrom)"
               " SELECT NEW.m_id,NEW.subject,NEW.body,NEW.mailfrom FROM DUAL"
               " WHERE NOT (NEW.m_id=OLD.m_id AND BINARY NEW.subject <=> BINARY OLD.subject"
               " AND BINARY NEW.body <=> BINARY OLD.body"
               " AND BINARY NEW.mailfrom <=> BINARY OLD.mailfrom)";
    // Works together with mail_fts_au: that trigger writes the row under the new id, and this one
    // removes the row under the old id.
    if (event == "rename")
        // A message given another id (only the user's own SQL does that) leaves its old row.
        return "CREATE TRIGGER mail_fts_au_id AFTER UPDATE ON mail FOR EACH ROW"
               " DELETE FROM mail_fts WHERE m_id=OLD.m_id AND OLD.m_id<>NEW.m_id";
    if (event == "delete")
        return "CREATE TRIGGER mail_fts_ad AFTER DELETE ON mail FOR EACH ROW"
               " DELETE FROM mail_fts WHERE m_id=OLD.m_id";
    throw ZelError("unknown trigger event " + std::string(event));
}

bool FulltextEngineAvailable(TDM1& dm) {
    ScopedRelease release(dm);
    dm.OpenSql(
        "select count(*) from information_schema.ENGINES where ENGINE='Mroonga'"
        " and SUPPORT in ('YES','DEFAULT')");
    return !dm.SQLQuery2().Eof() && dm.SQLQuery2().FieldAsInt(0) > 0;
}

FulltextState ReadFulltextState(TDM1& dm) {
    ScopedRelease release(dm);
    dm.OpenSql(
        "select (select count(*) from information_schema.ENGINES where ENGINE='Mroonga'"
        " and SUPPORT in ('YES','DEFAULT')),"
        "(select count(*) from information_schema.TABLES where TABLE_SCHEMA=database()"
        " and TABLE_NAME='mail_fts'),"
        "(select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA=database()"
        " and EVENT_OBJECT_TABLE='mail' and TRIGGER_NAME in (" +
        NameList() +
        ")),"
        "(select count(distinct INDEX_NAME) from information_schema.STATISTICS"
        " where TABLE_SCHEMA=database() and TABLE_NAME='mail_fts' and INDEX_TYPE='FULLTEXT')");
    const SqlQuery& q = dm.SQLQuery2();
    if (q.Eof()) return FulltextState::Off;  // not connected
    const bool engine = q.FieldAsInt(0) > 0;
    const bool table = q.FieldAsInt(1) > 0;
    const std::int64_t triggers = q.FieldAsInt(2);
    const std::int64_t indexes = q.FieldAsInt(3);
    // A missing table gives Off when the engine exists and NoEngine otherwise. A table without the
    // engine is Partial. With both, On needs four triggers and three keys. Example: a table, the
    // engine, four triggers and zero keys, as during a build before AddIndex, gives Partial.
    if (!table) return engine ? FulltextState::Off : FulltextState::NoEngine;
    if (!engine) return FulltextState::Partial;
    return triggers == static_cast<std::int64_t>(std::size(kTriggerNames)) && indexes == 3
               ? FulltextState::On
               : FulltextState::Partial;
}

bool FulltextUsable(TDM1& dm) {
    // Connected is tested first, so no query runs without a connection.
    return dm.Connected() && ReadFulltextState(dm) == FulltextState::On;
}

void FulltextOff(TDM1& dm) {
    ScopedRelease release(dm);
    // The triggers first: without the table every write to mail would fail.
    for (std::string_view name : kTriggerNames)
        dm.ExecSql("DROP TRIGGER IF EXISTS " + std::string(name));
    dm.ExecSql("DROP TABLE IF EXISTS mail_fts");
}

void FulltextOn(const DbParams& params, const FulltextProgress& progress) {
    // Both timeouts are raised to at least kFulltextBuildTimeout, and a larger value the caller
    // set is kept.
    DbParams patient = params;
    patient.readTimeout = std::max(patient.readTimeout, kFulltextBuildTimeout);
    patient.writeTimeout = std::max(patient.writeTimeout, kFulltextBuildTimeout);
    TDM1 dm;
    dm.ConnectDatabase(patient);
    // Both refusals come before FulltextOff, so a refused build leaves any existing index as it
    // was.
    if (!FulltextEngineAvailable(dm)) throw ZelError(kNoFulltextEngine);
    if (OnCluster(dm)) throw ZelError(kFulltextOnCluster);
    FulltextOff(dm);
    ScopedRelease release(dm);
    dm.ExecSql(FulltextCreateTableSql());
    for (std::string_view event : kTriggerEvents) dm.ExecSql(FulltextTriggerSql(event));

    dm.OpenSql("select min(m_id),max(m_id),count(*) from mail");
    const std::int64_t first = dm.SQLQuery2().FieldAsInt(0);
    const std::int64_t last = dm.SQLQuery2().FieldAsInt(1);
    const std::int64_t total = dm.SQLQuery2().FieldAsInt(2);
    dm.ReleaseSql();
    if (progress) progress(0, total, false);
    if (total > 0) {
        const double span = static_cast<double>(last - first + 1);
        // Batches are half-open m_id ranges of kFillBatch ids, the last one cut at last + 1.
        // Example: first 1 and last 4500 give [1,2001), [2001,4001) and [4001,4501). Gaps in m_id
        // make some batches copy fewer rows.
        for (std::int64_t from = first; from <= last; from += kFillBatch) {
            const std::int64_t to = std::min(last + 1, from + kFillBatch);
            dm.ExecSql(
                "INSERT IGNORE INTO mail_fts (m_id,subject,body,mailfrom)"
                " SELECT m_id,subject,body,mailfrom FROM mail WHERE m_id>=" +
                std::to_string(from) + " AND m_id<" + std::to_string(to));
            // Progress is the covered share of the id span scaled to total. With total 3000 and
            // span 4500, the first batch reports 3000 * 2000 / 4500 = 1333 and the last reports
            // exactly 3000.
            if (progress)
                progress(static_cast<std::int64_t>(static_cast<double>(total) *
                                                   static_cast<double>(to - first) / span),
                         total, false);
        }
    }
    // A message deleted after its batch read it but before the batch wrote it.
    dm.ExecSql("DELETE FROM mail_fts WHERE m_id NOT IN (SELECT m_id FROM mail)");
    // The index over the filled table at once: several times faster than growing it row by
    // row. Writes to mail wait meanwhile (the triggers wait for the table) and go on after.
    if (progress) progress(total, total, true);
    dm.ExecSql(FulltextAddIndexSql());
}

FulltextSize ReadFulltextSize(TDM1& dm) {
    ScopedRelease release(dm);
    dm.OpenSql(
        "select TABLE_ROWS,DATA_LENGTH+INDEX_LENGTH from information_schema.TABLES"
        " where TABLE_SCHEMA=database() and TABLE_NAME='mail_fts'");
    FulltextSize size;
    // Without the table no row comes back, and both fields keep -1.
    if (dm.SQLQuery2().Eof()) return size;
    size.rows = dm.SQLQuery2().FieldAsInt(0);
    size.bytes = dm.SQLQuery2().FieldAsInt(1);
    return size;
}

}  // namespace zel
