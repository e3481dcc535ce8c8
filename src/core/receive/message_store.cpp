/*
 * Writes a parsed message into the store, finds a stored copy of one, and rewrites the fields of
 * one already stored. StoreParsed runs the chain: InsertMessage writes the mail row, after
 * IsStoredAlready when a duplicate test is asked for. StoreParts then adds, for each part, an
 * attachment row through AddAttachmentRow, which claims the raw file's number by creating the
 * empty file, and fills that file with WriteAttachmentFile; the source follows when it is kept.
 * Mail ids and rowfile numbers come from the store's counters and are taken anew when a number
 * turns out to be in use. ReplaceDecodedMessage does the same kinds of writes for an existing row,
 * inside one transaction of its own.
 */
#include "core/receive/message_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/store/ids.h"
#include "core/store/sources.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"

namespace zel {
namespace {

// ER_DUP_ENTRY: the key is taken.
constexpr unsigned kDuplicateKey = 1062;
// How often a taken id is given up for the next one before the failure is reported.
constexpr int kIdAttempts = 1000;


// An unknown date keeps its fields at 1899-12-30 00:00:00, so it is stored and compared as that
// text.
std::string DateText(const MailDate& d) {
    return SqlDateText(d.year, d.month, d.day, d.hour, d.minute, d.second);
}

// The stored header block split back into lines, the form HeaderValue reads, so that a stored
// copy's Message-ID can be looked up.
std::vector<std::string> HeaderLines(std::string_view block) {
    std::vector<std::string> out;
    for (const std::string& line : SplitLines(block)) out.push_back(line);
    return out;
}

}  // namespace

StoredCopy IsStoredAlready(TDM1& dm, const MessageHeaders& headers) {
    StoredCopy copy;
    // Frees the second connection's query when the function leaves, on every return path.
    ScopedRelease release(dm, Conn::Second);
    // Candidates must match the exact date text and the subject after it is converted to the
    // column's charset.
    dm.OpenSql2("select m_id,regdate,header from mail where date='" + DateText(headers.date) +
                "' and subject=convert(" + SqlChar(headers.subject) + " using sjis)");
    SqlQuery& q = dm.SQLQuery3();
    for (; !q.Eof(); q.Next()) {
        // With a Message-ID, a candidate counts only when its stored header gives the same one;
        // without one, the first candidate of the same date and subject counts.
        if (!headers.messageId.empty() &&
            HeaderValue("Message-ID", HeaderLines(q.FieldByName("header"))) != headers.messageId)
            continue;
        copy.found = true;
        copy.id = q.FieldAsIntByName("m_id");
        // Example: a regdate 2 days and 3 hours back gives 183600 s / 86400 = 2 days; an
        // unreadable regdate leaves ageDays at 0.
        const QDateTime reg = QDateTime::fromString(QString::fromLatin1(q.FieldByName("regdate")),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (reg.isValid())
            copy.ageDays = static_cast<int>(reg.secsTo(QDateTime::currentDateTime()) / 86400);
        // Only the first matching row is reported.
        break;
    }
    return copy;
}

bool InsertMessage(TDM1& dm, std::int64_t& id, std::string_view body, std::int64_t size,
                   const MessageHeaders& headers, bool checkDuplicate, StoredCopy& copy,
                   int flag) {
    if (checkDuplicate) {
        // A found copy goes back through copy, nothing is written and id stays as given.
        copy = IsStoredAlready(dm, headers);
        if (copy.found) return false;
    }
    // The texts go as parameters: the server takes their bytes as they are, with nothing to
    // parse (a 20 KB body costs it several times less than as CHAR(...)). The numbers and
    // dates too, so that the statement is prepared once for all the messages.
    const std::vector<std::string_view> chunks = SqlChunkBytes(body);
    // Built once per process, because the column list is fixed and d_id and s_id are the constants
    // 1. The placeholders must stay in the order of params below: m_id, flag, the four address
    // fields, date, subject, priority, first body chunk, size, regdate, header.
    static const std::string sql = [] {
        const std::string t(kTextParam);
        return "insert into mail (m_id,d_id,flag,s_id,mailfrom,recipients,cc,replyto,date,"
               "subject,priority,body,size,regdate,header) values (?,1,?,1," +
               t + "," + t + "," + t + "," + t + ",?," + t + ",?," + t + ",?,?," + t + ")";
    }();
    const std::string date = DateText(headers.date);
    const std::string priority = std::to_string(headers.priority);
    const std::string sizeText = std::to_string(size);
    const std::string flagText = std::to_string(flag);
    // Taken once, so every retry carries the same registration time.
    const std::string regdate = SqlDateText(QDateTime::currentDateTime());
    // An id of 0 or less means none was asked for, so the counter gives one.
    if (id <= 0) id = TakeId(dm, Conn::Second, IdKind::Mail);
    // Each duplicate-key failure takes the next counter id and tries again, at most kIdAttempts
    // times in all; any other error, or the last attempt's, is thrown. id is a reference, so the
    // caller ends up with the id the row actually got.
    for (int attempt = 1;; ++attempt) {
        // Rebuilt on each round because id may have changed.
        const std::string idText = std::to_string(id);
        const std::vector<std::string_view> params = {
            idText,          flagText,       headers.sender, headers.recipients, headers.cc,
            headers.replyTo, date,           headers.subject,    priority,
            chunks.front(),  sizeText,       regdate,            headers.headerBlock};
        try {
            dm.ExecParams(Conn::Second, sql, params, true);
            break;
        } catch (const DbError& e) {
            if (e.Code() != kDuplicateKey || attempt >= kIdAttempts) throw;
            id = TakeId(dm, Conn::Second, IdKind::Mail);
        }
    }
    // The remaining chunks are appended only once the row exists, under its final id.
    for (std::size_t i = 1; i < chunks.size(); ++i)
        dm.ExecParams(Conn::Second, BodyAppendParamSql(id), {chunks[i]});
    return true;
}

namespace {

// Whether ClaimRawFile created the file or found one already there.
enum class Claim { Taken, Exists };

// Creates the raw file of rowfile r, empty and readable by the user alone, only if it does not
// exist yet.
Claim ClaimRawFile(const std::string& tenpDir, std::int64_t r) {
    const std::string path = tenpDir + "/" + std::to_string(r);
    // O_CREAT with O_EXCL makes the existence test and the creation one step: of two claimants of
    // the same number, only one gets Taken.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Claim::Taken;
    }
    // Any error but EEXIST (no folder, no permission) throws instead of moving on to the next
    // number.
    if (errno == EEXIST) return Claim::Exists;
    throw ZelError("cannot create the attachment file " + path + ": " + std::strerror(errno));
}

}  // namespace

std::int64_t AddAttachmentRow(TDM1& dm, std::int64_t id, std::string_view name,
                              std::string_view encoding, const std::string& tenpDir, Conn conn) {
    // The counter never gives a number twice. A file of that number may still lie in TenpDir
    // (left by a program that counted from the largest number stored): the raw file, created
    // only when it does not exist, passes over it.
    std::int64_t r = TakeId(dm, conn, IdKind::Rowfile);
    // Without a tenpDir no file is claimed and the first counter number is used. Example: the
    // counter gives 41, file 41 exists, so 42 is taken next; after 1000 numbers in a row that all
    // have files, the call throws.
    for (int attempt = 1; !tenpDir.empty() && ClaimRawFile(tenpDir, r) == Claim::Exists;
         ++attempt) {
        if (attempt >= kIdAttempts)
            throw ZelError("no free attachment file number after " + std::to_string(r));
        r = TakeId(dm, conn, IdKind::Rowfile);
    }
    try {
        dm.Exec(conn, "insert into attachment (m_id,filename,encode,rowfile) values (" +
                          std::to_string(id) + "," + SqlChar(name) + "," + SqlChar(encoding) +
                          "," + std::to_string(r) + ")");
    } catch (...) {
        // The claimed empty file is removed so that no file lies there without a row, and the
        // error goes on.
        if (!tenpDir.empty()) std::remove((tenpDir + "/" + std::to_string(r)).c_str());
        throw;
    }
    return r;
}

bool WriteAttachmentFile(const std::string& tenpDir, std::int64_t rowfile, std::string_view bytes) {
    // On disk before the commit that records it: a row never names a file lost by a crash.
    const std::string path = tenpDir + "/" + std::to_string(rowfile);
    // O_TRUNC lets the empty file made by the claim be reused and filled.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop goes on from done; a call interrupted by
    // a signal (EINTR) is repeated.
    while (ok && done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) ok = false;
        else done += static_cast<std::size_t>(w);
    }
    // fsync waits until the bytes are on disk before true can be returned.
    if (ok && ::fsync(fd) != 0) ok = false;
    // The errno of a failed write or fsync is kept across close, so the caller's message names
    // that failure; when only close fails, close's errno stays.
    const int saved = errno;
    if (::close(fd) != 0 && ok) return false;
    errno = saved;
    if (!ok) return false;
    // The file's name too.
    const int dir = ::open(tenpDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened, or a failing fsync on it, does not make the call fail.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {

// Writes the attachment rows and raw files of message id; files (when given) gets their
// numbers as they are made.
void StoreParts(TDM1& dm, std::int64_t id, const std::vector<MessagePart>& parts,
                const std::string& tenpDir, std::vector<std::int64_t>* files = nullptr) {
    for (const MessagePart& a : parts) {
        const std::int64_t r = AddAttachmentRow(dm, id, a.name, a.encoding, tenpDir);
        // Each number is recorded before its file is written, so even a failed write leaves the
        // caller the number to clean up.
        if (files) files->push_back(r);
        // A failed write throws with errno as WriteAttachmentFile left it; the row and any earlier
        // parts stay written.
        if (!WriteAttachmentFile(tenpDir, r, a.content))
            throw ZelError("cannot write the attachment file " + tenpDir + "/" +
                           std::to_string(r) + ": " + std::strerror(errno));
    }
}

// The size as stored: the body bytes plus each part's raw content, which is the base64 text for
// base64 parts, not the decoded bytes.
std::int64_t StoredSize(const ParsedMessage& m) {
    std::size_t size = m.body.size();
    for (const MessagePart& a : m.parts) size += a.content.size();
    return static_cast<std::int64_t>(size);
}

}  // namespace

StoreOutcome StoreParsed(const ParsedMessage& message, std::int64_t id,
                         const MessageStoreContext& ctx) {
    StoreOutcome outcome;
    TDM1& dm = *ctx.dm;
    // The test runs for every message with a Message-ID, and for every message of an account that
    // keeps mail on the server unless the server's unique id is new. Example: keepOnServer with
    // newUniqueId and no Message-ID gives no test.
    const bool check = (ctx.keepOnServer && !ctx.newUniqueId) || !message.headers.messageId.empty();
    if (!InsertMessage(dm, id, message.body, StoredSize(message), message.headers, check,
                       outcome.copy, message.parts.empty() ? 0 : 1)) {
        // A duplicate returns with copy filled in and id left at 0.
        outcome.isNew = false;
        return outcome;
    }
    outcome.id = id;
    StoreParts(dm, id, message.parts, ctx.tenpDir, ctx.files);
    // A source compressed during parsing is stored as it is; otherwise the plain source is stored.
    if (ctx.keepSource) {
        if (message.packedSource)
            StorePackedSource(dm, Conn::Second, id, *message.packedSource);
        else
            StoreSource(dm, Conn::Second, id, message.source);
    }
    // The second connection's query is released before the callback, which comes only after every
    // write above.
    dm.ReleaseSql2();
    if (ctx.stored) ctx.stored(id);
    return outcome;
}

StoreOutcome StoreMessage(std::string source, std::int64_t id, const MessageStoreContext& ctx) {
    return StoreParsed(ParseMessage(std::move(source)), id, ctx);
}

void ReplaceDecodedMessage(TDM1& dm, std::int64_t id, const ParsedMessage& message,
                           bool withParts, const std::string& tenpDir) {
    const std::vector<std::string_view> chunks = SqlChunkBytes(message.body);
    const MessageHeaders& h = message.headers;
    const std::string t(kTextParam);
    const std::string date = DateText(h.date);
    const std::string priority = std::to_string(h.priority);
    const std::string idText = std::to_string(id);
    // Collected before the rows go, and removed from disk only after the commit.
    std::vector<std::int64_t> oldFiles;
    dm.ExecSql2("start transaction");
    // Pinned for the length of the transaction and unpinned on both the success and the failure
    // path.
    dm.Pin(Conn::Second, true);
    try {
        std::string sizeFlag;
        if (withParts) {
            {
                // Released at the end of this block, before the next select on the same
                // connection.
                ScopedRelease release(dm, Conn::Second);
                dm.OpenSql2("select rowfile from attachment where m_id=" + idText);
                for (SqlQuery& q = dm.SQLQuery3(); !q.Eof(); q.Next())
                    oldFiles.push_back(q.FieldAsInt(0));
            }
            // The largest a_id read before StoreParts adds rows bounds the delete below, so the
            // delete aims at the rows that existed then.
            dm.OpenSql2("select max(a_id) from attachment where m_id=" + idText);
            const std::int64_t lastOld = dm.SQLQuery3().FieldAsInt(0);
            dm.ReleaseSql2();
            StoreParts(dm, id, message.parts, tenpDir);  // the new ones first
            // With no old raw files there were no old rows to delete.
            if (!oldFiles.empty())
                dm.ExecSql2("delete from attachment where m_id=" + idText +
                            " and a_id<=" + std::to_string(lastOld));
            // Size and flag change only when the parts are replaced; otherwise they keep
            // describing the stored attachments.
            sizeFlag = ",size=" + std::to_string(StoredSize(message)) +
                       ",flag=" + (message.parts.empty() ? "0" : "1");
        }
        dm.ExecParams(Conn::Second,
                      "update mail set mailfrom=" + t + ",recipients=" + t + ",cc=" + t +
                          ",replyto=" + t + ",subject=" + t + ",date=?,priority=?,body=" + t +
                          ",header=" + t + sizeFlag + " where m_id=" + idText,
                      {h.sender, h.recipients, h.cc, h.replyTo, h.subject, date, priority,
                       chunks.front(), h.headerBlock});
        for (std::size_t i = 1; i < chunks.size(); ++i)
            dm.ExecParams(Conn::Second, BodyAppendParamSql(id), {chunks[i]});
        dm.ExecSql2("commit");
    } catch (...) {
        // A rollback that fails is ignored, so the original error is the one that is thrown.
        try {
            dm.ExecSql2("rollback");
        } catch (const std::exception&) {
        }
        dm.Pin(Conn::Second, false);
        throw;
    }
    // The old raw files are removed only after this point, so a rollback leaves them in place for
    // the rows it restores.
    dm.Pin(Conn::Second, false);
    // The old raw files go once the rows that named them are gone for good.
    for (std::int64_t r : oldFiles) std::remove((tenpDir + "/" + std::to_string(r)).c_str());
}

}  // namespace zel
