#include "core/compose/reply.h"

#include <QDir>
#include <cstdint>
#include <utility>

#include "core/qtext.h"
#include "core/receive/attachments.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"

namespace zel {

std::optional<ReplyDraft> BuildReply(TDM1& dm, long long messageId, bool toAll, bool forward,
                                     std::string_view tenpDir, std::string_view tempDir) {
    std::string subject, replyTo, from, cc, body, recipients;
    {
        ScopedRelease release(dm);
        dm.OpenSql("select subject,replyto,mailfrom,cc,body,recipients from mail where m_id=" +
                   std::to_string(messageId));
        const SqlQuery& q = dm.SQLQuery2();
        if (q.Eof()) return std::nullopt;
        subject = q.Field(0);
        replyTo = q.Field(1);
        from = q.Field(2);
        cc = q.Field(3);
        body = q.Field(4);
        recipients = q.Field(5);
    }

    ReplyDraft d;
    d.subject = (forward ? "Fwd: " : "Re: ") + subject;
    if (!forward) {
        const std::string& address = replyTo.empty() ? from : replyTo;
        d.to = address;
        if (toAll) {
            d.cc = cc;
            d.to += "," + from;
            if (address != recipients) d.to += "," + recipients;
        }
    } else {
        // The names come along so that an attachment that gives no file can be named.
        struct Row {
            std::int64_t id;
            std::string name;
        };
        std::vector<Row> rows;
        {
            ScopedRelease release(dm);
            dm.OpenSql("select a_id,filename from attachment where m_id = '" +
                       std::to_string(messageId) + "'");
            for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
                rows.push_back({q.FieldAsInt(0), CleanAttachmentName(q.Field(1))});
        }
        for (Row& r : rows) {
            // Each attachment gets a folder of its own: two attachments of one name (two
            // "image.jpg"), or another tab's forward, would otherwise write over the file a
            // tab is to send. The file keeps its name, which the sent mail shows.
            const QString folder = NewExtractionFolder(tempDir, "forward");
            const TempExtraction x = !folder.isEmpty()
                                         ? ExtractToTemp(dm, tenpDir, S(folder), r.id)
                                         : TempExtraction{};
            if (x.written) {
                d.attachments.push_back(S(x.path));
            } else {
                if (!folder.isEmpty()) QDir().rmdir(folder);  // nothing in it
                d.missing.push_back(std::move(r.name));
            }
        }
    }

    d.body = from + " wrote:\r\n\r\n";
    for (const std::string& line : SplitLines(body)) d.body += ">" + line + "\r\n";
    return d;
}

}  // namespace zel
