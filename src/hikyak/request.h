#pragma once
// The send request file as hikyak reads it: name=value lines, then a line "body" and the
// body. Shift_JIS bytes throughout; nothing here converts.

#include <string>
#include <vector>

namespace hikyak {

// The lines of a file's bytes; CR LF, LF and CR each end a line, and a last line break
// makes no empty line after it.
std::vector<std::string> SplitLines(const std::string& bytes);

// The value after the first "=" of the first line whose part before its first "=" equals
// key, letter case aside; empty when no line has the key.
std::string RequestValue(const std::vector<std::string>& lines, const std::string& key);

// As RequestValue, but only the lines before the first line that is exactly "body": for the
// optional keys, which a body line must never stand in for.
std::string HeaderValue(const std::vector<std::string>& lines, const std::string& key);

// Every line after the first line that is exactly "body", each followed by LF.
std::string RequestBody(const std::vector<std::string>& lines);

// What goes to the mail library, in its order; then the optional keys "smtpuser" (the login's
// user name; none when empty), "cafile" (a PEM file of further trusted authorities),
// "inreplyto" and "references" (the threading message ids), "security" (how the connection is
// protected: "tls", "starttls", "none"; anything else or none: as the port and login decide),
// and "charset": the body's,
// "UTF-8" or "ISO-2022-JP" (the latter also when the line is missing or says anything else).
// attachments stays as written: paths joined by ",", inside each "%" as "%25" and "," as
// "%2C" (the mail library reads that form).
struct SendRequest {
    std::string host, port, to, cc, bcc, from, subject, attachments, body, extraHeader;
    std::string user, caFile, inReplyTo, references, security;
    std::string charset = "ISO-2022-JP";
};
SendRequest ReadRequest(const std::vector<std::string>& lines);

// The log entry: the nine labelled fields separated by LF.
std::string LogEntry(const SendRequest& r);

// A whole decimal number (optional sign, no blanks, within int); false otherwise.
bool ParseWholeNumber(const std::string& text, int& value);

// JIS text (ISO-2022-JP: ESC $ B or ESC $ @ for JIS X 0208, ESC ( B or ESC ( J for ASCII,
// ESC ( I for half-width kana) as Shift_JIS, for showing; bytes outside the escapes, Shift_JIS
// among them, stay as they are.
std::string JisToSjis(const std::string& jis);

}  // namespace hikyak
