#pragma once
// Stored attachments turned back into files. An attachment is a row of table attachment
// (a_id, m_id, filename, encode, rowfile) and the raw file named by rowfile in the folder
// TenpDir, holding the part as it was received: base64 text without line breaks, or the
// part's lines (quoted-printable, 7bit, 8bit, ...), or the file itself ("copy").
//
// Writing out reads the row and the raw file, decodes the file by its encode value and writes
// the result either where the user chose (the save dialog of the window) or into TempDir
// under the attachment's own name, made safe: a name from a mail never puts a file outside
// TempDir.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/tdm1.h"

namespace zel {

// Where a stored attachment is written: a file the user picks in the save dialog, or its own
// name in TempDir (to open it, or to attach it to a forwarded message).
enum class ExtractMode : int { Dialog, Temporary };

struct StoredAttachment {
    std::int64_t id = 0;
    std::string name;      // filename, each byte 01-1F turned into a space
    std::string encoding;  // encode as stored
    std::string raw;       // the whole raw file
};

// The row of attachment a (main connection) and its raw file in tenpDir. nullopt when there
// is no such row or the raw file cannot be read (the store was filled while TenpDir did not
// exist, for example).
std::optional<StoredAttachment> ReadStoredAttachment(TDM1& dm, std::string_view tenpDir,
                                                     std::int64_t attachmentId);

// The bytes a raw file stands for, by its encoding compared exactly: "base64" decodes (nullopt
// when the text is not whole base64 groups), "quoted-printable" decodes, anything else is
// the raw file unchanged.
std::optional<std::string> DecodeAttachment(std::string_view raw, std::string_view encoding);

// The name with every byte 01-1F turned into a space.
std::string CleanAttachmentName(std::string_view name);

// A name that stays one file in the folder it is put in (Shift_JIS aware, so the second byte
// of a double-byte character is never touched): each single-byte "/" or "\" and each NUL
// becomes "_", and a "." right after a "." becomes "_", so no ".." and no absolute path
// remain. Every other byte is kept.
std::string SafeFileName(std::string_view name);

// The name an attachment gets in TempDir: SafeFileName, and ".txt" appended when it holds no
// ".".
std::string TempFileName(std::string_view name);

// folder (Shift_JIS, with or without a trailing "/") joined with file (Shift_JIS), as a path.
QString JoinPath(std::string_view folder, std::string_view file);

// A new, empty folder of its own (mode 0700) under tempDir for writing attachments out:
// tempDir + "/" + kind + "-" + six random characters (mkdtemp), tempDir made first when
// missing. A name taken from a mail then never replaces a file of the program's (header.log,
// temp.html) nor one written out before, which a program may still hold open. kind is the
// program's own word ("open", "forward"). Empty when the folder cannot be made.
QString NewExtractionFolder(std::string_view tempDir, std::string_view kind);

// Decodes the attachment and writes it to target (created or replaced). False when nothing
// was written: base64 that does not decode, or a target that cannot be created or written.
bool WriteAttachment(const StoredAttachment& attachment, const QString& target);

// Writing out into TempDir in one step, for callers without a window (forwarding, scripts).
struct TempExtraction {
    bool found = false;    // the row and its raw file exist
    bool written = false;  // the file at path was written in full
    QString path;          // the target in TempDir; empty when !found
    std::string status;    // text::AttachmentStatus of the attachment; empty when !found
};
TempExtraction ExtractToTemp(TDM1& dm, std::string_view tenpDir, std::string_view tempDir,
                             std::int64_t attachmentId);

}  // namespace zel
