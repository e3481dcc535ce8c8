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
};

// The whole message as it goes after DATA: CR LF lines, headers then body.
std::string BuildMessage(const MessageParts& parts, int64_t unixTime);

// The header lines of a message text for an attachment's Content-Type and
// Content-Disposition (name=, filename= and filename*=).
std::string AttachmentHeaders(const std::string& sjisName);

}  // namespace nmail
