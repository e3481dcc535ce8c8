#pragma once
// Message building inside nmail: address lists, Shift_JIS -> JIS, encoded words, the
// MIME message. No network here.

#include <cstdint>
#include <string>
#include <vector>

namespace nmail {

// The bare addresses (local@domain) of an RFC 5322 address list, in order: "a@b", "Name <a@b>",
// "\"Last, First\" <a@b>", encoded-word display names, comments; a group's members are
// taken and its name is not.
std::vector<std::string> ParseAddressList(const std::string& list);

// Shift_JIS to ISO-2022-JP (ESC $ B ... ESC ( B). Half-width katakana become their
// full-width forms (a following voiced or semi-voiced mark joins them); bytes JIS X 0208
// has no place for become the geta mark.
std::string SjisToJis(const std::string& sjis);

// "=?ISO-2022-JP?B?...?=" words for a Shift_JIS text, each word at most 75 characters,
// cut between characters, joined by "\r\n " (a folded header line).
std::string EncodeWordsJis(const std::string& sjis);

// True when every character of a Shift_JIS text is ASCII (no ESC) or in JIS X 0208: no
// half-width katakana, no NEC or IBM extensions, no user-defined characters. Such a text
// converts to ISO-2022-JP without loss; any other needs UTF-8.
bool JisX0208Only(const std::string& sjis);

// Encoded words for a Shift_JIS text: ISO-2022-JP when JisX0208Only, else UTF-8 (B encoding
// both), cut between characters, joined by single blanks. Each word keeps to 68 characters
// (75 is the most there may be) so that one standing first in a header ("Reply-To: " and the
// word) still fits a line of 78. (Display names are cut at their blanks where they can be:
// see EncodeAddressList.)
std::string EncodeWords(const std::string& sjis);

// A header value as it goes out: a text that is already ASCII stays as it is; one holding
// 8-bit (Shift_JIS) bytes gets encoded words. Unstructured text (Subject and the like): the
// blank-separated pieces that hold 8-bit bytes are encoded, neighbouring ones together with
// the blanks between them, so every word stands apart from plain text by a blank.
std::string EncodeUnstructured(const std::string& value);

// An address list (To, Cc, From, Reply-To): display names and group names holding 8-bit
// bytes become encoded words, addresses are never touched; ASCII display names holding
// , ; < > @ " or . are quoted. Elements that need nothing stay byte for byte. A name too long
// for one word is cut where it has a blank, the blank parting the words: Python's reader
// keeps a blank between the words of a name (others drop it), so only a run without blanks
// longer than one word reads back with a blank added there.
std::string EncodeAddressList(const std::string& value);

// "Name: value" ended by CR LF, folded at blanks (CR LF before the blank) so that lines keep
// to 78 characters where blanks allow, and never exceed 998: a piece longer than that is cut.
// An encoded word over 75 characters is first cut into words (between characters) that keep
// to it, and so is a first word that would not fit the first line; in an address list that
// one only where its text has a blank, and longer ones there where they can be.
std::string FoldHeader(const std::string& name, const std::string& value,
                       bool addressList = false);

// Quoted-printable of a text of CR LF lines (RFC 2045): lines of at most 76 characters, the
// text's line breaks as CR LF, a UTF-8 character never cut by a soft break, blanks before a
// line break encoded.
std::string QuotedPrintable(const std::string& crlfText);

// The paths of an attachment list: split at each ",", blanks around a path dropped, then
// "%2C" read as "," and "%25" as "%" inside each path (any other "%" stays as it is).
std::vector<std::string> SplitAttachmentList(const std::string& list);

// Shift_JIS to UTF-8 through iconv CP932; false when the text is not Shift_JIS.
bool SjisToUtf8(const std::string& sjis, std::string& utf8);

// RFC 5322 date of the given time in local time with its offset.
std::string MailDate(int64_t unixTime);

std::string Base64Lines(const std::string& data);  // 76-column lines, each ended by CR LF

struct Attachment {
    std::string name;  // Shift_JIS file name without its folder
    std::string data;
};

struct MessageParts {
    std::string to, cc, from, subject, body, extraHeader;
    std::vector<Attachment> attachments;
    // The body's charset: false, ISO-2022-JP (7-bit JIS; Shift_JIS is converted, and a text
    // JIS X 0208 cannot hold goes as UTF-8); true, UTF-8 text.
    bool utf8Body = false;
    std::string inReplyTo, references;  // message ids; headers only when not empty
};

// The whole message as it goes after DATA: CR LF lines, headers then body. Every header
// line is encoded and folded (EncodeUnstructured, EncodeAddressList, FoldHeader); Date and a
// Message-ID in the From address's domain are always there.
std::string BuildMessage(const MessageParts& parts, int64_t unixTime);

// The header lines of a message text for an attachment's Content-Type and
// Content-Disposition (name=, filename= and filename*=).
std::string AttachmentHeaders(const std::string& sjisName);

}  // namespace nmail
