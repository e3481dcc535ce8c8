#pragma once
// Taking a received message apart, without the store: the header block and its fields
// (RFC 5322 unfolding, RFC 2047 encoded words, RFC 2231 parameters, Internet date-times) and
// the MIME tree of a message (RFC 2046), which gives one value: headers, body text,
// attachments and the message as received. It never stores anything. Standard C++ and the codec only, so that it runs under the
// fuzzer as it runs in the program. All text is Shift_JIS bytes in std::string.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// A date-time in local time. known is false when the message had no readable date; the
// fields then hold 1899-12-30 00:00:00, the store's "no date".
struct MailDate {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool known = false;
};

// The header fields of one message, decoded to Shift_JIS.
struct MessageHeaders {
    std::string subject;
    std::string sender;      // From
    std::string recipients;  // To
    std::string cc;
    std::string replyTo;
    MailDate date;
    // 3 when X-Priority is missing or empty, else its first byte minus 48, as a signed byte.
    std::int8_t priority = 3;
    std::string contentType;       // letter case as received
    std::string transferEncoding;  // lower case
    std::string messageId;         // Message-ID as written, "" when there is none
    // Every header line as received, each followed by CR LF.
    std::string headerBlock;
};

// Moves the header lines (everything before the first empty line) from the front of lines
// and decodes the fields. The empty separator line stays as the first line of lines.
MessageHeaders ReadMessageHeaders(std::vector<std::string>& lines);

// The decoded value of the first header line whose lower-cased text begins with the
// lower-cased name (a plain prefix: "To" also finds a "To-..." line that comes first), ""
// when there is none. Continuation lines are those that begin with a byte 0x00-0x20 or
// 0x80-0xFF; a fold (space or tab) becomes one space, other continuations are joined
// directly. Raw 8-bit text (ISO-2022-JP, EUC-JP, UTF-8) is converted to Shift_JIS, then the
// encoded words are decoded (DecodeHeaderWords). Surrounding blanks are trimmed.
std::string HeaderValue(std::string_view name, const std::vector<std::string>& lines);

// Finds parameter name (lower case) of a header value such as
//   attachment; filename="a.pdf"
// RFC 2231 forms come first: name*=charset'lang'%XX..., and the continuations name*0=,
// name*0*=, name*1..., joined in order and percent-decoded where marked with "*", then
// converted from their charset (the Japanese ones as in DecodeHeaderWords, any other that
// iconv knows by charset::ConvertLabelledToSjis; without a charset, or with one iconv does
// not know, the bytes are taken as Shift_JIS).
// Otherwise the first occurrence of name anywhere in the lower-cased value is taken: the
// text after the next "=", up to the closing double quote when it starts with one, else up
// to a space, ";" or double quote. An empty text counts as not found.
bool HeaderParameter(std::string_view value, std::string_view name, std::string& out);

// text with every RFC 2047 encoded word of a known charset replaced by its text in
// Shift_JIS, in B (base64) and Q (quoted-printable, "_" as space) form. Known: ISO-2022-JP
// (and -2, -3, -2004), EUC-JP and Shift_JIS (and its aliases CP932, Windows-31J, SJIS),
// converted as Japanese codes are; and every other charset iconv knows, converted by
// charset::ConvertLabelledToSjis (so a wrong name on Japanese bytes is seen through). Letter
// case and an RFC 2231 language ("*ja") do not matter. White space between two decoded words
// is dropped, as the RFC says, and adjacent words of one charset are converted as one text
// (a character split between them comes out whole). A word of another charset, or one whose
// payload does not decode, stays as it is.
std::string DecodeHeaderWords(std::string_view text);

// An Internet date-time (RFC 5322 3.3 with the obsolete forms of 4.3, and the asctime form
// "Wed Jan 10 10:00:00 2024"), converted to local time. Zones: +hhmm / -hhmm, UT, GMT, Z,
// the North American names (EST ... PDT), JST, single military letters (as +0000); a missing
// zone is +0000. Two-digit years: 00-49 are 2000-2049, 50-99 are 1950-1999; three-digit
// years add 1900. Seconds are optional, a day name is optional and not checked. Anything
// else, or a value out of range, gives an unknown date.
MailDate ParseMailDate(std::string_view text);

// A file name from a mail that is safe to use as one name inside a folder: only the part
// after the last "/" is kept, NUL bytes are dropped, and "", "." and ".." become "". The
// rest of the name is kept as it is.
std::string SafeAttachmentName(std::string_view name);

// text of a quoted-printable body (RFC 2045 6.7): "=XX" (hex digits in either case) gives the
// byte, "=" at the end of a line (blanks after it allowed) joins the line with the next,
// blanks at the end of a line are dropped, any other "=" stays. Lines end with CR LF; a last
// line without a line end stays without one.
std::string DecodeQuotedPrintable(std::string_view text);

// Text of a body part whose transfer encoding is encoding (lower case): "base64" is decoded
// (only the bytes 0x21-0x7F count; text that does not decode stays as it is),
// "quoted-printable" is decoded, anything else stays. A decoded text ends at its first NUL
// byte and has CR LF line ends, with one after the last line.
std::string DecodeBodyText(std::string_view text, std::string_view encoding);

// The text of a text part made ready to store: transfer-decoded (as DecodeBodyText), then
// converted to Shift_JIS by its declared charset label ("" for none; see
// charset::ConvertLabelledToSjis), then cut at its first NUL byte with CR LF line ends. The
// charset comes before the line ends: a UTF-16 text holds NUL bytes and its line ends are
// two bytes wide.
std::string PartText(std::string_view raw, std::string_view encoding, std::string_view label);


// One attachment of a parsed message: its name, its transfer encoding as received (lower
// case, "" for none) and its raw content as the attachment store keeps it: for base64 the
// base64 text without line breaks, else the part's lines as received, each followed by
// CR LF.
struct MessagePart {
    std::string name;
    std::string encoding;
    std::string content;
    bool operator==(const MessagePart&) const = default;
};

// A received message taken apart, ready to store.
struct ParsedMessage {
    MessageHeaders headers;
    // The body text: Shift_JIS, CR LF lines, from its first line (the blank line that ends
    // the header block is not part of it).
    std::string body;
    std::vector<MessagePart> parts;
    // The message as the server gave it: its lines, each followed by CR LF.
    std::string source;
    // source compressed for keeping (CompressSource), when that was done ahead of storing;
    // source may then be empty.
    std::optional<std::string> packedSource;
};

// Called while a message is parsed, every 512 lines of its top-level multi-part: the line
// reached and the number of lines.
using ParseProgress = std::function<void(std::size_t line, std::size_t lines)>;

// The lines joined, each followed by CR LF (the form ParseMessage takes). lines is emptied
// as it goes, so the message is held about once.
std::string JoinMessageLines(std::vector<std::string>& lines);

// Takes a message apart (source: lines ending in CR LF; a bare LF also ends a line). The
// header block ends at the first empty line. The body is a MIME tree (RFC 2046): each
// multi-part container has its own boundary; a delimiter is a whole line "--" + boundary, or
// "--" + boundary + "--" closing the container, blanks after it allowed; the preamble and
// the epilogue are not parts; a container whose boundary matches no line is one text part.
// A part with no Content-Type is text/plain (message/rfc822 inside multipart/digest); a part
// still open when the lines run out ends there. Types compare without regard to case.
//   - The body is the first text/plain part wherever it stands, transfer-decoded and
//     converted by its charset label; a text/plain part that names a file in an attachment
//     disposition stays an attachment.
//   - Without a text/plain part the body is the text of the first HTML part (HtmlToText).
//   - HTML parts, later text parts and every other leaf are attachments, named by the
//     filename parameter of Content-Disposition (RFC 2231 included), else the name parameter
//     of Content-Type, made safe (SafeAttachmentName), else "n.html" for HTML, "不明n", and
//     "添付n" for base64, with one counter n per message.
//   - A message/rfc822 part is one attachment, its subject + ".eml" (made a safe file name;
//     "添付n.eml" without a subject), not walked into.
//   - Containers are never attachments of their own.
// Limits, so that time and memory stay in proportion to the message: containers nested more
// than 24 deep are taken as text, and at most 1000 entities (containers, texts, attachments)
// are walked; what is left of a container then becomes one attachment ("不明n") of its lines
// as received, delimiters included.
// progress is called as ParseProgress says. source is kept in the result.
ParsedMessage ParseMessage(std::string source, const ParseProgress& progress = {});

// A subject made one file name: single-byte "/", "\", ":", "*", "?", """, "<", ">", "|" and
// control bytes become "_" (double-byte characters stay whole), surrounding blanks and dots
// are trimmed, and the name is cut to at most 120 bytes at a character boundary.
std::string FileNameOfSubject(std::string_view subject);

}  // namespace zel
