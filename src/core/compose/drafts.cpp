#include "core/compose/drafts.h"

#include <QDateTime>
#include <algorithm>
#include <cctype>
#include <vector>

#include "codec/charset.h"
#include "core/compose/hikyak_jobs.h"
#include "core/compose/templates.h"
#include "core/compose/textfile.h"
#include "core/qtext.h"
#include "core/store/ids.h"
#include "core/store/sources.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"

namespace zel {

namespace {

// ER_DUP_ENTRY: the id is taken.
constexpr unsigned kDuplicateKey = 1062;
// How often a taken id is given up for the next one before the failure is reported.
constexpr int kIdAttempts = 1000;

// The states a save decides by.
constexpr long long kDraftState = 3;
constexpr long long kSentState = 4;
constexpr long long kTemplateState = 5;

// Sent, or being sent by hikyak (kStateSending): either way a message that went out.
bool WentOut(long long state) { return state == kSentState || state == kStateSending; }

// ER_NO_SUCH_TABLE
constexpr unsigned kNoSuchTable = 1146;

// How long the rows of a run that looks gone are left alone: its lock is also free while its
// session is being opened anew after the server restarted.
constexpr std::string_view kOwnerGrace = "now() - interval 1 day";

// The editor's own texts are Shift_JIS already and stay exactly as they are: run through the
// charset detection, half-width katakana alone reads as EUC-JP and would be "converted".
// Only a text that is not valid Shift_JIS is converted.
std::string TabText(std::string text) {
    if (!IsValidSjis(text)) charset::ConvertTextToSjis(text);
    return text;
}

bool IsDateText(std::string_view d) {
    static constexpr std::string_view kForm = "dddd-dd-dd dd:dd:dd";
    if (d.size() != kForm.size()) return false;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(d[i])) != 0;
        if (kForm[i] == 'd' ? !digit : d[i] != kForm[i]) return false;
    }
    return true;
}

// The texts (and the date, checked by the caller) go as parameters; the numbers are the
// program's own and stand in the statement.
std::string InsertSql(long long id, const OutgoingMessage& m) {
    const std::string t(kTextParam);
    return "insert into mail (m_id,d_id,flag,s_id,mailfrom,recipients,cc,bcc,date,subject,"
           "priority,body,size,regdate,header) values (" +
           std::to_string(id) + "," + std::to_string(m.folder) + "," + std::to_string(m.flag) +
           "," + std::to_string(m.state) + "," + t + "," + t + "," + t + "," + t + ",?," + t +
           ",'" + std::to_string(m.priority) + "'," + t + "," + std::to_string(m.size) + ",?," + t +
           ")";
}

std::string UpdateSql(long long id, long long folder, long long state, std::size_t size) {
    const std::string t(kTextParam);
    return "update mail set d_id=" + std::to_string(folder) + ",s_id=" + std::to_string(state) +
           ",mailfrom=" + t + ",recipients=" + t + ",cc=" + t + ",bcc=" + t +
           ",date=?,subject=" + t + ",body=" + t + ",header=" + t +
           ",size=" + std::to_string(size) + " where m_id=" + std::to_string(id);
}

// Runs run inside one transaction on the main connection, pinned so that a connection lost in
// the middle is not silently replaced by a new session that would run the rest on its own.
// A connection found lost by the opening statement is opened anew once (nothing ran yet).
template <class Run>
auto InTransaction(TDM1& dm, Run run) {
    if (!dm.Connected()) throw ZelError(kNotConnectedMessage);
    ScopedRelease release(dm);
    try {
        dm.ExecSql("start transaction");
    } catch (const DbError& e) {
        if (!e.IsConnectionFailure()) throw;
        dm.ExecSql("start transaction");
    }
    dm.Pin(Conn::Main, true);
    try {
        auto result = run();
        dm.ExecSql("commit");
        dm.Pin(Conn::Main, false);
        return result;
    } catch (...) {
        try {
            dm.ExecSql("rollback");
        } catch (const ZelError&) {
            // The connection is gone: the server drops the open transaction with it.
        }
        dm.Pin(Conn::Main, false);
        throw;
    }
}

}  // namespace

std::string NowText() { return SqlDateText(QDateTime::currentDateTime()); }

const std::string_view kUnsavedTableSql =
    "CREATE TABLE IF NOT EXISTS unsaved ("
    " m_id INT NOT NULL,"
    " owner VARCHAR(32) NOT NULL,"
    " made DATETIME NOT NULL,"
    " PRIMARY KEY (m_id),"
    " KEY unsaved_owner (owner)"
    " ) ENGINE=InnoDB DEFAULT CHARSET=sjis";

namespace {

long long InsertRow(TDM1& dm, const OutgoingMessage& m, const std::string& subject,
                    const std::string& body, const std::string& regdate) {
    long long id = TakeId(dm, Conn::Main, IdKind::Mail);
    for (int attempt = 1;; ++attempt) {
        try {
            dm.ExecParams(Conn::Main, InsertSql(id, m),
                          {m.from, m.to, m.cc, m.bcc, m.date, subject, body, regdate,
                           EditorHeader(m.header)});
        } catch (const DbError& e) {
            // Taken by a program that counts from the largest id stored.
            if (e.Code() != kDuplicateKey || attempt >= kIdAttempts) throw;
            id = TakeId(dm, Conn::Main, IdKind::Mail);
            continue;
        }
        if (m.folder == 0)
            dm.ExecSql("insert into unsaved (m_id,owner,made) values (" + std::to_string(id) +
                       ",'" + dm.RunToken() + "',now())");
        return id;
    }
}

}  // namespace

long long InsertOutgoingMessage(TDM1& dm, const OutgoingMessage& m) {
    if (!IsDateText(m.date))
        throw ZelError("not a date of the form yyyy-mm-dd hh:nn:ss: " + m.date);
    if (!dm.Connected()) throw ZelError(kNotConnectedMessage);
    const std::string subject = TabText(m.subject);
    const std::string body = TabText(m.body);
    const std::string regdate = NowText();
    if (m.folder != 0 || dm.InTransaction(Conn::Main)) return InsertRow(dm, m, subject, body, regdate);
    // An editor row and the record of its owner go together. The id is taken before the
    // transaction, which then holds no lock on the store's counter.
    ReserveIds(dm, Conn::Main, IdKind::Mail, 1);
    for (int attempt = 1;; ++attempt) {
        try {
            return InTransaction(dm, [&] { return InsertRow(dm, m, subject, body, regdate); });
        } catch (const DbError& e) {
            if (e.Code() != kNoSuchTable || attempt > 1) throw;
            dm.ExecSql(kUnsavedTableSql);  // a store made before the table
        }
    }
}

StoredDraft StoreDraft(TDM1& dm, long long messageId, long long folder, long long state,
                       const DraftFields& fields, const std::string* source) {
    if (!fields.textFile.empty() && !WentOut(state)) {
        WriteTextFileBody(Q(fields.textFile), fields.body);
        return {DraftStore::WrittenToFile, messageId};
    }
    // Making the table ends any transaction: it is made before ours begins.
    if (source != nullptr && dm.Connected()) EnsureSourceTable(dm, Conn::Main);
    const auto keepSource = [&](long long id) {
        if (source != nullptr) StoreSource(dm, Conn::Main, id, *source);
    };
    return InTransaction(dm, [&]() -> StoredDraft {
        dm.OpenSql("select s_id,d_id from mail where m_id=" + std::to_string(messageId));
        const SqlQuery& q = dm.SQLQuery2();
        if (q.Eof()) throw ZelError(text::DraftRowMissingMessage(messageId));
        const long long storedState = q.FieldAsInt(0);
        const long long storedFolder = q.FieldAsInt(1);
        dm.ReleaseSql();

        if (WentOut(storedState) || (WentOut(state) && storedState == kTemplateState)) {
            OutgoingMessage m;
            m.folder = folder;
            m.state = state;
            m.flag = 0;
            m.from = fields.from;
            m.to = fields.to;
            m.cc = fields.cc;
            m.bcc = fields.bcc;
            m.date = NowText();
            m.subject = fields.subject;
            m.priority = 0;
            m.body = fields.body;
            m.size = static_cast<long long>(fields.body.size());
            m.header = fields.header;
            const long long copy = InsertOutgoingMessage(dm, m);
            keepSource(copy);
            return {DraftStore::Copied, copy};
        }

        if (storedState == kTemplateState) state = kTemplateState;
        if (storedState == kTemplateState ||
            (storedState == kDraftState && state == kDraftState && storedFolder > 0))
            folder = storedFolder;
        // The row may have gone since it was read (another program deleted it).
        if (dm.ExecParams(Conn::Main, UpdateSql(messageId, folder, state, fields.body.size()),
                          {fields.from, fields.to, fields.cc, fields.bcc, NowText(), fields.subject,
                           fields.body, EditorHeader(fields.header)}) == 0)
            throw ZelError(text::DraftRowMissingMessage(messageId));
        keepSource(messageId);
        return {DraftStore::Updated, messageId};
    });
}

std::optional<StoredMessage> ReadStoredMessage(TDM1& dm, long long messageId) {
    ScopedRelease release(dm);
    dm.OpenSql("select subject,s_id,recipients,cc,bcc,mailfrom,body,header from mail where m_id=" +
               std::to_string(messageId));
    const SqlQuery& q = dm.SQLQuery2();
    if (q.Eof()) return std::nullopt;
    StoredMessage m;
    m.subject = q.Field(0);
    m.state = q.FieldAsInt(1);
    m.to = q.Field(2);
    m.cc = q.Field(3);
    m.bcc = q.Field(4);
    m.from = q.Field(5);
    m.body = q.Field(6);
    m.header = q.Field(7);
    return m;
}

void DeleteUnsavedDrafts(TDM1& dm) {
    if (!dm.Connected()) return;
    ScopedRelease release(dm);
    // The owners whose rows go: this run, and runs that are gone (their session's lock is
    // free) and made their rows long enough ago.
    std::string owners = "'" + dm.RunToken() + "'";
    try {
        dm.OpenSql("select distinct owner from unsaved where owner<>'" + dm.RunToken() +
                   "' and made<" + std::string(kOwnerGrace));
    } catch (const DbError& e) {
        if (e.Code() != kNoSuchTable) throw;
        dm.ExecSql(kUnsavedTableSql);
        dm.OpenSql("select 1 from unsaved where 0");
    }
    std::vector<std::string> others;
    for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next()) others.push_back(q.Field(0));
    dm.ReleaseSql();
    for (const std::string& owner : others) {
        // Tokens are this program's own hex digits; anything else is passed over.
        if (owner.empty() || owner.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        bool gone = false;
        try {
            dm.OpenSql("select is_free_lock('" + RunLockName(owner) + "')");
            gone = dm.SQLQuery2().FieldAsInt(0) == 1;
        } catch (const DbError& e) {
            if (e.IsConnectionFailure()) throw;  // a server without named locks: kept
        }
        dm.ReleaseSql();
        if (gone) owners += ",'" + owner + "'";
    }
    // Rows without an owner were made by a program before owners were recorded: they go once
    // they are old enough that no such program still has them open.
    const std::string rows =
        "mail.d_id=0 and (mail.m_id in (select m_id from unsaved where owner in (" + owners +
        ")) or (mail.m_id not in (select m_id from unsaved) and (mail.regdate is null or "
        "mail.regdate<" + std::string(kOwnerGrace) + ")))";
    InTransaction(dm, [&] {
        DeleteSources(dm, Conn::Main, rows);
        dm.ExecSql("delete from mail where " + rows);
        dm.ExecSql("delete from unsaved where owner in (" + owners + ")");
        return 0;
    });
}

}  // namespace zel
