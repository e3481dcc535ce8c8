#pragma once
// How an outgoing message's texts go on the wire: its charset, the header words (RFC 2047),
// folded header lines (RFC 5322) and the body's transfer encoding. Texts come in as
// Shift_JIS (code page 932); what comes out is 7-bit.

#include <string>
#include <string_view>

namespace zel {

// ISO-2022-JP when every character is ASCII or JIS X 0208 (half-width katakana go out as
// their full-width forms): what Japanese readers have always read. UTF-8 otherwise, with the
// text as typed: NEC row 13, the IBM kanji and the user area have no place in ISO-2022-JP.
enum class MailCharset { Iso2022Jp, Utf8 };

// The charset name as a MIME parameter: "ISO-2022-JP" or "UTF-8".
const char* CharsetName(MailCharset charset);

// ISO-2022-JP when the Shift_JIS text fits it, else UTF-8.
MailCharset CharsetOf(std::string_view sjis);

// Shift_JIS to UTF-8 by code page 932; a byte it cannot read becomes U+FFFD.
std::string SjisToUtf8(std::string_view sjis);

// An unstructured header text (a subject, a file name) for charset: every blank-separated
// token that holds a byte of 8 bits or "=?", or is longer than 76 characters, goes into
// encoded words ("=?ISO-2022-JP?B?...?=" or "=?UTF-8?B?...?="), each at most 68 characters
// (RFC 2047 allows 75) and never splitting a character; encoded tokens side by side share their
// words, blanks included, so that readers keep those blanks. Other tokens and the blanks between
// encoded and plain text stay as they are. Line breaks become blanks. One line, not folded.
std::string EncodeUnstructured(std::string_view sjis, MailCharset charset);

// An address list (To, Cc, From, Reply-To), piece by piece at commas outside quotes, angle
// brackets and comments: "name <address>" keeps its address as written and gets the name as
// encoded words when it holds 8-bit text, as a quoted string when it is ASCII holding one of
// ( ) < > [ ] : ; @ \ , . ", and as it is otherwise. A piece without angle brackets that holds
// 8-bit text (a name in a comment, a name without "<") becomes "words <address>". Pieces are
// joined by ", ". One line, not folded.
std::string EncodeAddressList(std::string_view sjis, MailCharset charset);

// "Name: value" as header lines of at most 78 characters: the value is folded at its blanks
// (CR LF before the blank), never inside a word and never right after the colon; a word longer
// than a line gets a line of its own; no line is ever longer than 998 characters (a longer
// word is cut). Line breaks
// inside the value become blanks. Ends with CR LF.
std::string FoldedHeader(std::string_view name, std::string_view value);

// CR LF for every line break of text, a lone CR or LF included.
std::string CrLfText(std::string_view text);

// A body for charset: ISO-2022-JP text (CR LF lines, ESC ( B before each line end), or the
// UTF-8 text in base64 or quoted-printable, whichever is shorter. transferEncoding is the
// Content-Transfer-Encoding to announce.
struct EncodedBody {
    std::string text;
    std::string transferEncoding;  // "7bit", "base64" or "quoted-printable"
};
EncodedBody EncodeBody(std::string_view sjisBody, MailCharset charset);

// Quoted-printable (RFC 2045) of text with CR LF line ends: lines of at most 76 characters,
// a UTF-8 character's bytes never parted by a soft line break, blanks before a line end and
// "F" of a line starting "From " encoded.
std::string QuotedPrintable(std::string_view text);

}  // namespace zel
