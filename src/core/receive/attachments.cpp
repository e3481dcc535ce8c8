#include "core/receive/attachments.h"

#include <QFile>
#include <QSaveFile>
#include <vector>

#include "codec/base64.h"
#include "core/qtext.h"
#include "core/texts.h"

namespace zel {

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> DecodeBase64File(std::string_view raw) {
    // The decoder reads a NUL-terminated text and writes three bytes per group of four.
    const std::string source(raw);
    std::vector<char> buffer(2 * source.size() + 3);
    if (Jconvert::Base64DecodeBuffer(source.c_str(), buffer.data()) != 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(Jconvert::Base64DecodedLength));
}

}  // namespace

std::optional<StoredAttachment> ReadStoredAttachment(TDM1& dm, std::string_view tenpDir,
                                                     std::int64_t attachmentId) {
    StoredAttachment a;
    a.id = attachmentId;
    std::string rowfile;
    {
        dm.OpenSql("select filename,rowfile,encode from attachment where a_id = '" +
                   std::to_string(attachmentId) + "'");
        ScopedRelease release(dm);
        SqlQuery& q = dm.SQLQuery2();
        if (q.Eof()) return std::nullopt;
        a.name = CleanAttachmentName(q.FieldByName("filename"));
        rowfile = q.FieldByName("rowfile");
        a.encoding = q.FieldByName("encode");
    }
    QFile file(JoinPath(tenpDir, rowfile));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    a.raw.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return a;
}

std::optional<std::string> DecodeAttachment(std::string_view raw, std::string_view encoding) {
    if (encoding == "base64") return DecodeBase64File(raw);
    if (encoding == "quoted-printable") return DecodeQuotedPrintableFile(raw);
    return std::string(raw);
}

std::string DecodeQuotedPrintableFile(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '=') {
            out += text[i++];
            continue;
        }
        if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 3;
            continue;
        }
        // A soft line break: the "=" and the line end after it.
        ++i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x20) ++i;
    }
    return out;
}

std::string CleanAttachmentName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 0x01 && c <= 0x1F) c = ' ';
    return out;
}

std::string SafeFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsLeadByte(c) && i + 1 < name.size()) {
            out += name[i];
            out += name[++i];
        } else if (c == '/' || c == '\\' || c == '\0') {
            out += '_';
        } else if (c == '.' && !out.empty() && out.back() == '.') {
            out += '_';
        } else {
            out += name[i];
        }
    }
    return out;
}

std::string TempFileName(std::string_view name) {
    std::string safe = SafeFileName(name);
    if (safe.find('.') == std::string::npos) safe += ".txt";
    return safe;
}

QString JoinPath(std::string_view folder, std::string_view file) {
    QString path = Q(folder);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path + Q(file);
}

bool WriteAttachment(const StoredAttachment& attachment, const QString& target) {
    const std::optional<std::string> bytes = DecodeAttachment(attachment.raw, attachment.encoding);
    if (!bytes) return false;
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes->data(), static_cast<qint64>(bytes->size())) !=
        static_cast<qint64>(bytes->size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

TempExtraction ExtractToTemp(TDM1& dm, std::string_view tenpDir, std::string_view tempDir,
                             std::int64_t attachmentId) {
    TempExtraction result;
    const std::optional<StoredAttachment> a = ReadStoredAttachment(dm, tenpDir, attachmentId);
    if (!a) return result;
    result.found = true;
    result.status = text::AttachmentStatus(attachmentId, a->name, a->encoding);
    result.path = JoinPath(tempDir, TempFileName(a->name));
    result.written = WriteAttachment(*a, result.path);
    return result;
}

}  // namespace zel
