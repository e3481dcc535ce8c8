#include "core/compose/reply.h"

#include <QDir>
#include <cstdint>
#include <utility>

#include "core/qtext.h"
#include "core/receive/attachments.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"

namespace zel {

namespace {

bool IsFieldBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The unfolded value of the first field called name in a header block (lines ended by CR LF,
// LF or CR; the block ends at the first empty line); nullopt when there is none.
std::optional<std::string> FieldValue(std::string_view header, std::string_view name) {
    std::optional<std::string> value;
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view line = header.substr(pos, end - pos);
        pos = end;
        if (pos < header.size() && header[pos] == '\r') ++pos;
        if (pos < header.size() && header[pos] == '\n') ++pos;
        if (line.empty()) break;
        if (IsFieldBlank(line.front())) {
            if (value) (*value += ' ') += line;
            continue;
        }
        if (value) break;  // the field ended
        if (line.size() <= name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = LowerAscii(line[i]) == LowerAscii(name[i]);
        if (!same) continue;
        std::size_t colon = name.size();
        while (colon < line.size() && IsFieldBlank(line[colon])) ++colon;
        if (colon < line.size() && line[colon] == ':') value = std::string(line.substr(colon + 1));
    }
    return value;
}

// An id that may go out in a header of ours: printable ASCII without blanks or brackets
// inside.
bool UsableId(std::string_view inner) {
    if (inner.empty() || inner.size() + 2 > kMaxMessageIdBytes) return false;
    for (unsigned char c : inner)
        if (c <= 0x20 || c >= 0x7F || c == '<' || c == '>') return false;
    return true;
}

// The ids "<...>" of a field value, in order.
std::vector<std::string> Ids(std::string_view value) {
    std::vector<std::string> ids;
    std::size_t pos = 0;
    while ((pos = value.find('<', pos)) != std::string_view::npos) {
        const std::size_t close = value.find_first_of("<>", pos + 1);
        if (close == std::string_view::npos) break;
        if (value[close] == '>') {
            const std::string_view inner = value.substr(pos + 1, close - pos - 1);
            if (UsableId(inner)) ids.push_back("<" + std::string(inner) + ">");
        }
        pos = value[close] == '>' ? close + 1 : close;
    }
    return ids;
}

// The Message-ID of a header block: its first id, or a bare word with an "@" taken whole.
std::string MessageIdOf(std::string_view header) {
    const std::optional<std::string> value = FieldValue(header, "Message-ID");
    if (!value) return {};
    std::vector<std::string> ids = Ids(*value);
    if (!ids.empty()) return ids.front();
    std::string_view bare = *value;
    while (!bare.empty() && IsFieldBlank(bare.front())) bare.remove_prefix(1);
    while (!bare.empty() && IsFieldBlank(bare.back())) bare.remove_suffix(1);
    if (bare.find('@') != std::string_view::npos && UsableId(bare))
        return "<" + std::string(bare) + ">";
    return {};
}

std::vector<std::string> IdsOfField(std::string_view header, std::string_view name) {
    const std::optional<std::string> value = FieldValue(header, name);
    return value ? Ids(*value) : std::vector<std::string>{};
}

// The ids parted by blanks; of more than kMaxReferences the first and the last ones.
std::string IdList(const std::vector<std::string>& ids) {
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids.size() > kMaxReferences && i > 0 && i < ids.size() - (kMaxReferences - 1)) continue;
        if (!text.empty()) text += ' ';
        text += ids[i];
    }
    return text;
}

}  // namespace

Threading ReplyThreading(std::string_view header) {
    const std::string id = MessageIdOf(header);
    if (id.empty()) return {};
    std::vector<std::string> refs = IdsOfField(header, "References");
    if (refs.empty()) {
        std::vector<std::string> parent = IdsOfField(header, "In-Reply-To");
        if (parent.size() == 1) refs = std::move(parent);
    }
    refs.push_back(id);
    return {id, IdList(refs)};
}

std::string DraftThreadingHeader(const Threading& t) {
    std::string lines;
    if (!t.inReplyTo.empty()) lines += "In-Reply-To: " + t.inReplyTo + "\r\n";
    if (!t.references.empty()) lines += "References: " + t.references + "\r\n";
    return lines;
}

Threading DraftThreading(std::string_view header) {
    const std::vector<std::string> parent = IdsOfField(header, "In-Reply-To");
    return {parent.empty() ? std::string() : parent.front(),
            IdList(IdsOfField(header, "References"))};
}

std::optional<ReplyDraft> BuildReply(TDM1& dm, long long messageId, bool toAll, bool forward,
                                     std::string_view tenpDir, std::string_view tempDir) {
    std::string subject, replyTo, from, cc, body, recipients, header;
    {
        ScopedRelease release(dm);
        dm.OpenSql(
            "select subject,replyto,mailfrom,cc,body,recipients,header from mail where m_id=" +
            std::to_string(messageId));
        const SqlQuery& q = dm.SQLQuery2();
        if (q.Eof()) return std::nullopt;
        subject = q.Field(0);
        replyTo = q.Field(1);
        from = q.Field(2);
        cc = q.Field(3);
        body = q.Field(4);
        recipients = q.Field(5);
        header = q.Field(6);
    }

    ReplyDraft d;
    d.subject = (forward ? "Fwd: " : "Re: ") + subject;
    if (!forward) {
        d.threading = ReplyThreading(header);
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
            const TempExtraction x =
                !folder.isEmpty() ? ExtractToTemp(dm, tenpDir, S(folder), r.id) : TempExtraction{};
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
