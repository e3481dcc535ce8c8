#pragma once
// A folder as an mbox file that other mail programs import (the mboxrd form): each message
// after a "From " separator line, LF line ends, lines that begin with ">*From " given one more
// ">", an empty line after each message.

#include <string>
#include <string_view>

namespace zel {

// The separator's sender: the address of the header's Return-Path ("MAILER-DAEMON" for
// "<>"), else the first address of From; "MAILER-DAEMON" when neither gives one. Only the
// header block (up to the first empty line) is read.
std::string MboxSender(std::string_view message);

// A stored date "yyyy-mm-dd hh:nn:ss" in asctime's form, "Wed Dec  6 09:05:00 2026";
// "Thu Jan  1 00:00:00 1970" for an empty or unreadable one.
std::string AsctimeDate(std::string_view sqlDate);

// Appends message (lines ended by CR LF or LF) to out in the mboxrd form, after its
// "From " + sender + " " + asctime line.
void AppendMboxMessage(std::string& out, std::string_view message, std::string_view sender,
                       std::string_view asctime);

// The stored fields of a message whose original is not kept (Shift_JIS; body CR LF).
struct StoredMailFields {
    std::string from, to, cc, subject, date, header, body;
};

// A message built from the stored fields: the stored header block without its MIME fields
// (MIME-Version, Content-*), or when there is none, From, To, Cc, Subject and Date built as
// sending builds them (ISO-2022-JP encoded words); then a text/plain UTF-8 body in base64.
// CR LF line ends.
std::string MessageFromFields(const StoredMailFields& fields);

}  // namespace zel
