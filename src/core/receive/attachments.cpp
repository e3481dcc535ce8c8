/*
 * Finds an attachment's row (file name, stored file, transfer encoding) by id, reads the stored
 * file from tenpDir, and decodes base64 or quoted-printable. It writes the result with
 * WriteFileReplacing. ExtractToTemp chains these into a file in tempDir named from a cleaned
 * attachment name. Helpers make names usable as file names and create private extraction folders
 * with mkdtemp.
 */
#include "core/receive/attachments.h"

#include <QDir>
#include <QFile>
#include <stdlib.h>
#include <vector>

#include "codec/base64.h"
#include "codec/sjis_bytes.h"
#include "core/qtext.h"
#include "core/receive/message_parse.h"
#include "core/savefile.h"
#include "core/texts.h"

namespace zel {

namespace {

std::optional<std::string> DecodeBase64File(std::string_view raw) {
    // The decoder reads a NUL-terminated text and writes three bytes per group of four.
    const std::string source(raw);
    // The buffer is larger than the three-quarters that decoding needs.
    std::vector<char> buffer(2 * source.size() + 3);
    if (Jconvert::Base64DecodeBuffer(source.c_str(), buffer.data()) != 0) return std::nullopt;
    // The decoded length is read from the decoder's Jconvert::Base64DecodedLength after the call.
    return std::string(buffer.data(), static_cast<std::size_t>(Jconvert::Base64DecodedLength));
}

}  // namespace

std::optional<StoredAttachment> ReadStoredAttachment(TDM1& dm, std::string_view tenpDir,
                                                     std::int64_t attachmentId) {
    StoredAttachment a;
    a.id = attachmentId;
    std::string rowfile;
    {
        // The id goes in as decimal digits between the quotes.
        dm.OpenSql("select filename,rowfile,encode from attachment where a_id = '" +
                   std::to_string(attachmentId) + "'");
        // The fields are copied out before the block ends, so ScopedRelease has done its work
        // before the file is read.
        ScopedRelease release(dm);
        SqlQuery& q = dm.SQLQuery2();
        if (q.Eof()) return std::nullopt;
        a.name = CleanAttachmentName(q.FieldByName("filename"));
        rowfile = q.FieldByName("rowfile");
        a.encoding = q.FieldByName("encode");
    }
    QFile file(JoinPath(tenpDir, rowfile));
    // A missing or unreadable file gives nullopt, the same as a missing row.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    a.raw.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return a;
}

std::optional<std::string> DecodeAttachment(std::string_view raw, std::string_view encoding) {
    if (encoding == "base64") return DecodeBase64File(raw);
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(raw);
    // Any other encoding, empty included, gives the raw bytes.
    return std::string(raw);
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
        // A trail byte is copied as it is, even 0x5C ("ソ" is 83 5C), so a kanji is never cut into
        // a "_".
        if (Jconvert::IsSjisLead(c) && i + 1 < name.size()) {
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
    // "report" becomes "report.txt"; "a.pdf" stays the same.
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
    QString error;
    return WriteFileReplacing(target, *bytes, error);
}

QString NewExtractionFolder(std::string_view tempDir, std::string_view kind) {
    if (!MakePrivateFolder(std::string(tempDir))) return {};
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder. The path is first
    // encoded to the local file name form.
    QByteArray pattern = QFile::encodeName(JoinPath(tempDir, std::string(kind) + "-XXXXXX"));
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return QFile::decodeName(pattern);
}

TempExtraction ExtractToTemp(TDM1& dm, std::string_view tenpDir, std::string_view tempDir,
                             std::int64_t attachmentId) {
    TempExtraction result;
    const std::optional<StoredAttachment> a = ReadStoredAttachment(dm, tenpDir, attachmentId);
    if (!a) return result;
    // found is set before writing, so a failed write gives found true with written false, and
    // status and path are still filled in.
    result.found = true;
    result.status = text::AttachmentStatus(attachmentId, a->name, a->encoding);
    result.path = JoinPath(tempDir, TempFileName(a->name));
    result.written = WriteAttachment(*a, result.path);
    return result;
}

}  // namespace zel
