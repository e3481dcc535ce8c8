#pragma once
// Taking a received message apart, without the store: the header block and its fields
// (RFC 5322 unfolding, RFC 2047 encoded words, RFC 2231 parameters, Internet date-times) and
// the walk over the parts of a message (RFC 2046 multi-parts), which hands the body text and
// each attachment to a sink. Standard C++ and the codec only, so that it runs under the
// fuzzer as it runs in the program. All text is Shift_JIS bytes in std::string.

#include <cstdint>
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

// Where the walk over a message puts what it finds.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // The body text, converted to Shift_JIS. Called at most once per message, before any
    // attachment (with an empty text when an attachment ends before any text part).
    // Gives false when the message must not be stored (it is stored already): the walk ends.
    virtual bool Body(std::string body) = 0;
    // The body text as it stands in the message, and its transfer encoding: by default decoded
    // and converted (BodyText) and handed to Body. A sink that stores later may keep it as it
    // is and convert it where it stores.
    virtual bool RawBody(std::string raw, std::string_view encoding);
    // One finished attachment: its name, its transfer encoding as received (lower case, ""
    // for none) and its raw content: for base64 the base64 text without line breaks, else the
    // part's lines as received, each followed by CR LF.
    virtual void Attachment(const std::string& name, const std::string& encoding,
                            std::string_view content) = 0;
    // Called every 512 lines of a multi-part message.
    virtual void Progress() {}
};

// A body text as the walk finds it made ready to store: transfer-decoded (base64,
// quoted-printable) and converted to Shift_JIS.
std::string BodyText(std::string raw, std::string_view encoding);

// Walks the body lines of a message (the lines after ReadMessageHeaders, the separator line
// first). A message without a boundary parameter is one part: its text, transfer-decoded
// (base64, quoted-printable) and converted to Shift_JIS, is the body. A multi-part message:
// the first text/plain part met before any attachment is the body (transfer-decoded and
// converted); every text/html part, every later text part and every other part with a
// content type is an attachment named by its filename parameter (RFC 2231 included; made
// safe with SafeAttachmentName), else by the name parameter of its content type, else "n.html"
// for HTML, "不明n" and "添付n" (base64) with a counter n per message; a nested
// multipart/alternative is entered, other nested containers are stored as an attachment of
// their preamble and their parts follow as parts of their own. A part ends at a line that
// holds "--" + any boundary met so far (the top one and every nested one); text in front of
// it becomes the part's last line, so a part ended by a plain delimiter line ends with one
// empty line. Content-type tests match letter case exactly. A part still open when the lines
// run out is not stored.
void WalkMessage(const std::vector<std::string>& lines, const MessageHeaders& headers,
                 MessageSink& sink);

}  // namespace zel
