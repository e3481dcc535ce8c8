/*
 * Builds the SQL for the mail list's commands from numeric id lists and runs each command through
 * InTransaction, which begins a transaction, runs the steps and commits, or rolls back and
 * rethrows. Each command on listed ids first calls StillShown, which selects with FOR UPDATE those
 * ids still meeting the listing's condition, and then acts only on that subset. EmptyTrash deletes
 * rows inside the transaction and removes raw files after it. The rest serve saving a body, the
 * application button and the version box.
 */
#include "core/browse/mail_commands.h"

#include <QProcess>
#include <filesystem>
#include <system_error>

#include "codec/sjis_bytes.h"
#include "core/browse/browse_sql.h"
#include "core/qtext.h"
#include "core/store/sources.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"

#ifndef ZEL_VERSION
#error "ZEL_VERSION is set by the build"
#endif

namespace zel {

namespace {

// Runs the statements of run on the main connection in one transaction; rolls back when
// one fails.
template <class Run>
void InTransaction(TDM1& dm, Run run) {
    ScopedRelease release(dm);
    dm.ExecSql(browse_sql::kBegin);
    try {
        run();
        dm.ExecSql(browse_sql::kCommit);
    } catch (...) {
        // A failing rollback is swallowed so that the first exception, from run or the commit, is
        // what reaches the caller.
        try {
            dm.ExecSql(browse_sql::kRollback);
        } catch (const ZelError&) {
            // The connection is gone: the server drops the open transaction with it.
        }
        throw;
    }
}

std::string InIds(const MailIds& ids) { return " where m_id in (" + IdList(ids) + ")"; }

// Inside the caller's transaction: those of ids that still meet condition, locked until the
// commit, so that another program cannot take them out of it meanwhile.
MailIds StillShown(TDM1& dm, const MailIds& ids, std::string_view condition) {
    MailIds still;
    dm.OpenSql(mail_sql::SelectShown(ids, condition));
    // Ids whose rows are gone or no longer meet the condition do not come back.
    for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next()) still.push_back(q.FieldAsInt(0));
    dm.ReleaseSql();
    return still;
}

std::string Both(std::string_view a, std::string_view b) {
    // An empty side means no condition; two conditions are bracketed so an "or" keeps its meaning:
    // a "x or y" and b "d_id=4" give "(x or y) and (d_id=4)".
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    return "(" + std::string(a) + ") and (" + std::string(b) + ")";
}

}  // namespace

std::string IdList(const MailIds& ids) {
    std::string list;
    // For ids {3, 17} this gives "3,17"; callers return before building statements when their id
    // list is empty.
    for (std::int64_t id : ids) {
        if (!list.empty()) list += ',';
        list += std::to_string(id);
    }
    return list;
}

namespace mail_sql {

std::string MoveToFolder(long long folderId, const MailIds& ids) {
    return "update mail set d_id=" + std::to_string(folderId) + InIds(ids);
}
std::string DeleteMailRows(const MailIds& ids) { return "delete from mail" + InIds(ids); }
std::string MailRowsCondition(const MailIds& ids) { return "mail.m_id in (" + IdList(ids) + ")"; }
std::string DeleteAttachmentRows(const MailIds& ids) {
    return "delete from attachment" + InIds(ids);
}
std::string SelectRowfiles(const MailIds& ids) {
    return "select rowfile from attachment" + InIds(ids);
}
std::string SetState(std::int64_t stateId, const MailIds& ids) {
    return "update mail set s_id=" + std::to_string(stateId) + InIds(ids);
}
std::string SelectShown(const MailIds& ids, std::string_view condition) {
    // Joined as the list query joins, so that the condition reads the same columns.
    std::string sql = "select mail.m_id from mail join state using (s_id) where mail.m_id in (" +
                      IdList(ids) + ")";
    // Bracketing keeps an "or" in the condition from widening the match past the id list.
    if (!condition.empty()) sql += " and (" + std::string(condition) + ")";
    // The matched rows stay locked until the surrounding transaction commits or rolls back.
    return sql + " for update";
}

}  // namespace mail_sql

DeleteResult DeleteMail(TDM1& dm, const MailIds& ids, long long selectedFolderId,
                        std::string_view shown) {
    if (ids.empty() || !dm.Connected()) return DeleteResult::Nothing;
    // The branch depends on the selected folder only; adding kInTrash then keeps just rows whose
    // d_id is still 4.
    if (selectedFolderId == kTrashFolderId) {
        InTransaction(dm, [&] {
            // Out of the store only what is in the trash still.
            const MailIds still = StillShown(dm, ids, Both(shown, mail_sql::kInTrash));
            if (still.empty()) return;
            // Sources go before the mail rows because their condition reads mail's columns; with
            // the rows deleted first it would match nothing.
            DeleteSources(dm, Conn::Main, mail_sql::MailRowsCondition(still));
            dm.ExecSql(mail_sql::DeleteMailRows(still));
            dm.ExecSql(mail_sql::DeleteAttachmentRows(still));
        });
        // Removed is reported even when no id was still in the trash and nothing was deleted.
        return DeleteResult::Removed;
    }
    InTransaction(dm, [&] {
        const MailIds still = StillShown(dm, ids, shown);
        if (!still.empty()) dm.ExecSql(mail_sql::MoveToFolder(kTrashFolderId, still));
    });
    return DeleteResult::MovedToTrash;
}

MailIds TrashMailIds(TDM1& dm) {
    MailIds ids;
    ScopedRelease release(dm);
    dm.OpenSql(mail_sql::kTrashIds);
    for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next()) ids.push_back(q.FieldAsInt(0));
    return ids;
}

EmptyTrashOutcome EmptyTrash(TDM1& dm, const MailIds& ids, const std::string& tenpDir) {
    EmptyTrashOutcome out;
    if (ids.empty() || !dm.Connected()) return out;
    std::vector<std::int64_t> rowfiles;
    // The rows first: should a statement fail, rows and files stay together as they were.
    // Only messages still in the trash go: one taken out of it since the list was read stays.
    InTransaction(dm, [&] {
        const MailIds still = StillShown(dm, ids, mail_sql::kInTrash);
        if (still.empty()) return;
        dm.OpenSql(mail_sql::SelectRowfiles(still));
        for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
            if (q.FieldAsInt(0) > 0) rowfiles.push_back(q.FieldAsInt(0));
        dm.ReleaseSql();
        dm.ExecSql(mail_sql::DeleteAttachmentRows(still));
        DeleteSources(dm, Conn::Main, mail_sql::MailRowsCondition(still));
        // The count is the delete's affected rows, so only ids still in the trash count.
        out.removedRows = static_cast<std::size_t>(dm.ExecSql(mail_sql::DeleteMailRows(still)));
    });
    // The raw files are named by the number alone, as receiving writes them.
    for (std::int64_t rowfile : rowfiles) {
        const std::string path = tenpDir + "/" + std::to_string(rowfile);
        std::error_code ec;
        // remove gives false without an error code when the file is already missing, which is
        // passed over; only an actual error is recorded.
        if (!std::filesystem::remove(std::filesystem::path(path), ec) && ec)
            out.keptFiles.push_back(path + ": " + ec.message());
    }
    return out;
}

void PasteMail(TDM1& dm, const MailIds& ids, long long folderId, std::string_view cutUnder) {
    if (ids.empty() || folderId == 0 || !dm.Connected()) return;
    InTransaction(dm, [&] {
        const MailIds still = StillShown(dm, ids, cutUnder);
        if (!still.empty()) dm.ExecSql(mail_sql::MoveToFolder(folderId, still));
    });
}

std::vector<StateRow> ReadStates(TDM1& dm) {
    std::vector<StateRow> states;
    ScopedRelease release(dm);
    dm.OpenSql(mail_sql::kStates);
    for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
        states.push_back({q.FieldAsInt(0), q.Field(1)});
    return states;
}

void ChangeMailState(TDM1& dm, const MailIds& ids, std::int64_t stateId, std::string_view shown) {
    if (ids.empty() || !dm.Connected()) return;
    InTransaction(dm, [&] {
        const MailIds still = StillShown(dm, ids, shown);
        if (!still.empty()) dm.ExecSql(mail_sql::SetState(stateId, still));
    });
}

std::string SaveBodyFileName(std::string_view subject) {
    // The explicit length 12 keeps the trailing NUL inside the view; the literal alone would end
    // before it.
    static constexpr std::string_view kReplaced("\"*,/:;<>?\\|\0", 12);
    std::string name;
    name.reserve(subject.size() + 4);
    for (std::size_t i = 0; i < subject.size(); ++i) {
        const auto b = static_cast<unsigned char>(subject[i]);
        // Both bytes of a double-byte character are copied unchecked, so a trail byte 0x5C
        // survives; a lead byte at the very end goes through the single-byte check.
        if (Jconvert::IsSjisLead(b) && i + 1 < subject.size()) {
            name += subject.substr(i, 2);
            ++i;
        } else {
            name += kReplaced.find(subject[i]) != std::string_view::npos ? '_' : subject[i];
        }
    }
    return name + ".txt";
}

std::string BodyFileText(std::string_view paneText) {
    std::string text;
    text.reserve(paneText.size() + paneText.size() / 32 + 2);
    for (std::size_t i = 0; i < paneText.size(); ++i) {
        const char c = paneText[i];
        // An LF without a CR before it gets one; a lone CR is kept as is. "a\nb" becomes
        // "a\r\nb\r\n".
        if (c == '\n' && (i == 0 || paneText[i - 1] != '\r')) text += '\r';
        text += c;
    }
    return text + "\r\n";
}

std::optional<AppCommand> SplitAppCommand(std::string_view commandLine) {
    QStringList words = QProcess::splitCommand(Q(commandLine));
    if (words.isEmpty() || words.front().isEmpty()) return std::nullopt;
    AppCommand command;
    command.program = words.takeFirst();
    command.arguments = std::move(words);
    return command;
}

std::string VersionText() { return std::string("zelmail ") + ZEL_VERSION; }

}  // namespace zel
