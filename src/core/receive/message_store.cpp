#include "core/receive/message_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/store/sqltext.h"
#include "core/store/tdm1.h"

namespace zel {
namespace {

// ER_DUP_ENTRY: the key is taken.
constexpr unsigned kDuplicateKey = 1062;
// How often a taken id is given up for the next one before the failure is reported.
constexpr int kIdAttempts = 1000;

constexpr std::string_view kMaxMailId = "select max(m_id) from mail";
constexpr std::string_view kMaxRowfile = "select max(rowfile) from attachment";

std::string DateText(const MailDate& d) {
    return SqlDateText(d.year, d.month, d.day, d.hour, d.minute, d.second);
}

std::vector<std::string> HeaderLines(std::string_view block) {
    std::vector<std::string> out;
    for (const std::string& line : SplitLines(block)) out.push_back(line);
    return out;
}

class StoreSink : public MessageSink {
  public:
    StoreSink(const MessageHeaders& headers, std::int64_t id, const MessageStoreContext& ctx)
        : headers_(headers), ctx_(ctx) {
        outcome_.id = id;
    }

    bool Body(std::string body) override {
        const auto size = static_cast<std::int64_t>(body.size());
        const bool check = ctx_.keepOnServer || !headers_.messageId.empty();
        std::int64_t id = outcome_.id;
        if (!InsertMessage(*ctx_.dm, id, body, size, headers_, check, outcome_.copy)) {
            outcome_.isNew = false;
            outcome_.id = 0;
            return false;
        }
        outcome_.id = id;
        inserted_ = true;
        return true;
    }

    void Attachment(const std::string& name, const std::string& encoding,
                    std::string_view content) override {
        TDM1& dm = *ctx_.dm;
        const std::int64_t r = AddAttachmentRow(dm, outcome_.id, name, encoding, ctx_.tenpDir);
        if (!WriteAttachmentFile(ctx_.tenpDir, r, content))
            throw ZelError("cannot write the attachment file " + ctx_.tenpDir + "/" +
                           std::to_string(r) + ": " + std::strerror(errno));
        dm.ExecSql2("update mail set size=size+" + std::to_string(content.size()) +
                    ",flag=1 where m_id=" + std::to_string(outcome_.id));
        dm.ReleaseSql2();
    }

    void Progress() override {
        if (ctx_.progress) ctx_.progress();
    }

    bool Inserted() const { return inserted_; }
    const StoreOutcome& Outcome() const { return outcome_; }

  private:
    const MessageHeaders& headers_;
    const MessageStoreContext& ctx_;
    StoreOutcome outcome_;
    bool inserted_ = false;
};

}  // namespace

StoredCopy IsStoredAlready(TDM1& dm, const MessageHeaders& headers) {
    StoredCopy copy;
    ScopedRelease release(dm, Conn::Second);
    dm.OpenSql2("select m_id,regdate,header from mail where date='" + DateText(headers.date) +
                "' and subject=" + SqlChar(headers.subject));
    SqlQuery& q = dm.SQLQuery3();
    for (; !q.Eof(); q.Next()) {
        if (!headers.messageId.empty() &&
            HeaderValue("Message-ID", HeaderLines(q.FieldByName("header"))) != headers.messageId)
            continue;
        copy.found = true;
        copy.id = q.FieldAsIntByName("m_id");
        const QDateTime reg = QDateTime::fromString(QString::fromLatin1(q.FieldByName("regdate")),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (reg.isValid())
            copy.ageDays = static_cast<int>(reg.secsTo(QDateTime::currentDateTime()) / 86400);
        break;
    }
    return copy;
}

bool InsertMessage(TDM1& dm, std::int64_t& id, std::string_view body, std::int64_t size,
                   const MessageHeaders& headers, bool checkDuplicate, StoredCopy& copy) {
    if (checkDuplicate) {
        copy = IsStoredAlready(dm, headers);
        if (copy.found) return false;
    }
    // The texts go as parameters: the server takes their bytes as they are, with nothing to
    // parse (a 20 KB body costs it several times less than as CHAR(...)). The numbers and
    // dates too, so that the statement is prepared once for all the messages.
    const std::vector<std::string_view> chunks = SqlChunkBytes(body);
    static const std::string sql = [] {
        const std::string t(kTextParam);
        return "insert into mail (m_id,d_id,flag,s_id,mailfrom,recipients,cc,replyto,date,"
               "subject,priority,body,size,regdate,header) values (?,1,0,1," +
               t + "," + t + "," + t + "," + t + ",?," + t + ",?," + t + ",?,?," + t + ")";
    }();
    const std::string date = DateText(headers.date);
    const std::string priority = std::to_string(headers.priority);
    const std::string sizeText = std::to_string(size);
    const std::string regdate = SqlDateText(QDateTime::currentDateTime());
    for (int attempt = 1;; ++attempt) {
        const std::string idText = std::to_string(id);
        const std::vector<std::string_view> params = {
            idText,          headers.sender, headers.recipients, headers.cc,
            headers.replyTo, date,           headers.subject,    priority,
            chunks.front(),  sizeText,       regdate,            headers.headerBlock};
        try {
            dm.ExecParams(Conn::Second, sql, params, true);
            break;
        } catch (const DbError& e) {
            if (e.Code() != kDuplicateKey || attempt >= kIdAttempts) throw;
            id = std::max(id + 1, NextId(dm, kMaxMailId, Conn::Second));
        }
    }
    for (std::size_t i = 1; i < chunks.size(); ++i)
        dm.ExecParams(Conn::Second, BodyAppendParamSql(id), {chunks[i]});
    return true;
}

namespace {

enum class Claim { Taken, Exists };

// Creates the raw file of rowfile r, empty, only if it does not exist yet.
Claim ClaimRawFile(const std::string& tenpDir, std::int64_t r) {
    const std::string path = tenpDir + "/" + std::to_string(r);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return Claim::Taken;
    }
    if (errno == EEXIST) return Claim::Exists;
    throw ZelError("cannot create the attachment file " + path + ": " + std::strerror(errno));
}

}  // namespace

std::int64_t AddAttachmentRow(TDM1& dm, std::int64_t id, std::string_view name,
                              std::string_view encoding, const std::string& tenpDir) {
    std::int64_t r = NextId(dm, kMaxRowfile, Conn::Second);
    dm.ExecSql2("insert into attachment (m_id,filename,encode,rowfile) values (" +
                std::to_string(id) + "," + SqlChar(name) + "," + SqlChar(encoding) + "," +
                std::to_string(r) + ")");
    const std::int64_t aId = dm.LastInsertId(Conn::Second);
    // A new row keeps a shared number when it is the oldest row holding it; a row that has
    // moved keeps its number only when no other row holds it (an older row may have moved onto
    // it after a newer one checked). Rows another program has not committed yet are not seen:
    // the raw file, created only when it does not exist, settles those.
    bool moved = false;
    for (int attempt = 1;; ++attempt) {
        dm.OpenSql2("select min(a_id),count(*) from attachment where rowfile=" + std::to_string(r));
        const std::int64_t first = dm.SQLQuery3().FieldAsInt(0);
        const std::int64_t holders = dm.SQLQuery3().FieldAsInt(1);
        dm.ReleaseSql2();
        const bool keep = holders == 1 || (!moved && first == aId);
        if (keep && (tenpDir.empty() || ClaimRawFile(tenpDir, r) == Claim::Taken)) break;
        if (attempt >= kIdAttempts)
            throw ZelError("no free attachment file number after " + std::to_string(r));
        moved = true;
        r = std::max(r + 1, NextId(dm, kMaxRowfile, Conn::Second));
        dm.ExecSql2("update attachment set rowfile=" + std::to_string(r) +
                    " where a_id=" + std::to_string(aId));
    }
    return r;
}

bool WriteAttachmentFile(const std::string& tenpDir, std::int64_t rowfile, std::string_view bytes) {
    std::ofstream out(tenpDir + "/" + std::to_string(rowfile), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

namespace {

class RecordingSink : public MessageSink {
  public:
    explicit RecordingSink(const std::function<void()>& progress) : progress_(progress) {}

    bool Body(std::string body) override {
        walked.hasBody = true;
        walked.body = std::move(body);
        walked.bodyEncoding.reset();
        return true;
    }
    // Decoding and converting the body is left to the storing thread.
    bool RawBody(std::string raw, std::string_view encoding) override {
        walked.hasBody = true;
        walked.body = std::move(raw);
        walked.bodyEncoding = std::string(encoding);
        return true;
    }
    void Attachment(const std::string& name, const std::string& encoding,
                    std::string_view content) override {
        walked.attachments.push_back({name, encoding, std::string(content)});
    }
    void Progress() override {
        if (progress_) progress_();
    }

    WalkedMessage walked;

  private:
    const std::function<void()>& progress_;
};

}  // namespace

WalkedMessage WalkOnly(const std::vector<std::string>& lines, const MessageHeaders& headers,
                       const std::function<void()>& progress) {
    RecordingSink sink(progress);
    WalkMessage(lines, headers, sink);
    return std::move(sink.walked);
}

StoreOutcome StoreWalked(WalkedMessage walked, const MessageHeaders& headers, std::int64_t id,
                         const MessageStoreContext& ctx) {
    StoreSink sink(headers, id, ctx);
    if (walked.bodyEncoding) walked.body = BodyText(std::move(walked.body), *walked.bodyEncoding);
    if (walked.hasBody && sink.Body(std::move(walked.body))) {
        for (const WalkedMessage::Part& a : walked.attachments)
            sink.Attachment(a.name, a.encoding, a.content);
    }
    StoreOutcome outcome = sink.Outcome();
    if (!sink.Inserted()) {
        if (outcome.isNew) outcome.id = 0;  // nothing finished: no row
        return outcome;
    }
    if (ctx.stored) ctx.stored(outcome.id);
    return outcome;
}

StoreOutcome StoreMessage(const std::vector<std::string>& lines, const MessageHeaders& headers,
                          std::int64_t id, const MessageStoreContext& ctx) {
    return StoreWalked(WalkOnly(lines, headers, ctx.progress), headers, id, ctx);
}

}  // namespace zel
