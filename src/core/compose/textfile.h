#pragma once
// The editor as a text-file editor: a file's text into a tab's body and back.

#include <QString>
#include <string>
#include <string_view>

namespace zel {

// Whole valid Shift_JIS (code page 932): single bytes 00-7F and A1-DF, and lead bytes
// 81-9F or E0-FC each followed by a trail byte 40-7E or 80-FC.
bool IsValidSjis(std::string_view text);

// A file's text as a body: converted to Shift_JIS from whatever Japanese code or Unicode form
// the charset detection finds (a text whose only non-ASCII bytes are half-width katakana is
// taken as Shift_JIS, not EUC-JP), its line breaks (CR LF, LF or CR) made CR LF. Throws
// ZelError when the file cannot be read.
std::string ReadTextFileBody(const QString& path);

// Writes a body as a text file: Shift_JIS, each line ended by CR LF (no line break is added
// after a body that ends with one; an empty body gives an empty file). The file is replaced
// whole or not at all. Throws ZelError when it cannot be written.
void WriteTextFileBody(const QString& path, std::string_view body);

// The bytes WriteTextFileBody writes for a body.
std::string TextFileBytes(std::string_view body);

}  // namespace zel
