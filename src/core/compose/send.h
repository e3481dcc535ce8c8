#pragma once
// Sending a message from the editor: the header encodings, the outgoing MIME message, the
// SMTP conversation (libcurl), the request file handed to hikyak, and the raw copies of sent
// attachments in TenpDir.
//
// Texts are Shift_JIS bytes; what goes on the wire is 7-bit (encoded words, JIS body, base64
// attachments). Failures throw ZelError with the text to show.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/compose/mail_encoding.h"

namespace zel {

class TDM1;

// A subject: every ASCII bracket becomes its full-width form, then EncodeUnstructured. Without
// a charset, the text's own (CharsetOf).
std::string EncodeHeaderField(std::string_view text, MailCharset charset);
std::string EncodeHeaderField(std::string_view text);

// The From text as an address list (EncodeAddressList): the name encoded when it holds 8-bit
// text, whether or not " <" follows it. Without a charset, the text's own.
std::string EncodeFromHeader(std::string_view text, MailCharset charset);
std::string EncodeFromHeader(std::string_view text);

// The body (always Shift_JIS, never detected) in ISO-2022-JP with CR LF line breaks (a lone
// CR or LF becomes CR LF), each line back in ASCII (ESC ( B) before its end.
std::string JisBody(std::string_view sjisBody);

// The bare addresses (local@domain only) of an address list text: pieces separated by commas
// outside quotes, angle brackets and comments; a piece gives the address inside its "<...>",
// or else the piece itself without comments. Display names, quoted strings and encoded words
// are passed over. Empty pieces are skipped; a piece that holds no address throws ZelError
// (kBadRecipient + the piece).
std::vector<std::string> ParseAddressList(std::string_view text);

// The fields of one message to send, as the editor holds them (Shift_JIS, body CR LF).
struct OutgoingMail {
    std::string host;  // the Smtp piece of the chosen sender
    std::string port;  // SmtpPort as written ("" = 25)
    std::string subject, to, cc, bcc, from;
    std::string replyTo;                   // left out of the message when empty
    std::string body;                      // Shift_JIS, CR LF
    std::vector<std::string> attachments;  // Shift_JIS paths, any file name
    // Threading of a reply, as the header values go out ("<id@host>"; References a blank-
    // separated list); empty for a new message.
    std::string inReplyTo, references;
    std::string user;           // the SmtpUser piece of the chosen sender; "" sends without a login
    std::string password;       // the login's password; never logged, never written anywhere
    std::string caFile;         // a PEM file (Shift_JIS path) whose certificates are trusted too
    bool tlsFromStart = false;  // TLS from the first byte on any port (always so on 465)
    // SmtpSecurity: "tls" (TLS from the first byte on any port), "starttls" (STARTTLS, which
    // the server must offer: nothing is sent otherwise), "none" (plain text, never STARTTLS);
    // anything else: TLS from the start on 465, else STARTTLS whenever offered and required
    // for a login.
    std::string security;
};

// The message's charset: ISO-2022-JP when the subject (brackets widened), To, Cc, Bcc, From,
// Reply-To and body all fit it and no body line in JIS is longer than SMTP carries (998);
// UTF-8 otherwise.
MailCharset ChooseCharset(const OutgoingMail& mail);

// The envelope: the sender (the address of From) and every address of To, Cc and Bcc in
// that order. Throws ZelError when From gives no address or no recipient is left.
struct Envelope {
    std::string sender;
    std::vector<std::string> recipients;
};
Envelope MakeEnvelope(const OutgoingMail& mail);

// The whole message as sent after DATA (CR LF lines): Subject, To, Cc, From, Reply-To (when
// set), X-Mailer, Date, Message-ID, MIME-Version; a text/plain ISO-2022-JP body, and with
// attachments a multipart/mixed message with one base64 part per file. Bcc is not written.
// Throws ZelError when an attachment cannot be read.
std::string BuildMimeMessage(const OutgoingMail& mail);

// Time limits of the SMTP conversation, in seconds: connecting, and each wait for the server
// (a reply, or the transfer making no progress).
// The whole conversation has a limit of its own: wholeBaseMs plus wholeMsPer50Kb for each
// 50 KB of the message.
struct SmtpLimits {
    long connectSeconds = 10;
    long responseSeconds = 60;
    long wholeBaseMs = 60000;
    long wholeMsPer50Kb = 1000;
    long WholeMilliseconds(std::size_t messageBytes) const {
        return wholeBaseMs + static_cast<long>(messageBytes / (50 * 1024)) * wholeMsPer50Kb;
    }
};

// Sends mail to the SMTP server, protected as mail.security says. Without a choice: port 465 (or
// tlsFromStart) speaks TLS from the first byte (RFC 8314); any other port starts plain and turns
// to TLS with STARTTLS (RFC 3207) whenever the server offers it. With a user name the login (RFC
// 4954; PLAIN or LOGIN, whichever the server offers) is only ever made inside TLS: a server on a
// plain port that offers no STARTTLS gets nothing, and the send fails. The server's certificate
// must chain to the system's trusted authorities or to one in caFile (added to them, never
// replacing them) and name the host as written in Smtp; there is no way to skip that check. Throws
// ZelError on any failure, its text kSendFailed, then a line saying why (an untrusted certificate,
// a wrong host name, a refused login, no STARTTLS for a login, a CA file that cannot be read) when
// that is known, then the library's own words: a port that is not a number, no recipient, an
// unreadable attachment, a refused or broken connection, an error reply, a server that stops
// answering. Gives the message as it was sent (BuildMimeMessage's bytes), to be kept as its
// original. startTlsOffered, when given, is set to whether the server's EHLO answer offered
// STARTTLS, as far as the conversation got (also when it failed), so that a server without a
// chosen protection can be held to it from then on.
std::string SendSmtp(const OutgoingMail& mail, const SmtpLimits& limits = {},
                     bool* startTlsOffered = nullptr);

// The request file that hikyak reads, with CR LF line ends, ending in CR LF:
//   smtphost=, smtpport=, subject=, mailto=, cc=, bcc=, from= (the header texts encoded as
//   they go out: ASCII only, encoded words, unfolded), attachement= (the paths joined with
//   ","; inside each path "%" is written "%25" and "," is written "%2C", so any file name
//   survives), "Replay-To=Reply-To: " + the encoded reply address,
//   then, each only when set: "smtpuser=" + user, "cafile=" + caFile, "inreplyto=" +
//   inReplyTo, "references=" + references;
//   then "charset=ISO-2022-JP" or "charset=UTF-8" (a request without it is ISO-2022-JP),
//   "body", and the body in that charset: 7-bit JIS, or UTF-8 text.
// The password is never part of the request: the program that starts hikyak hands it over in
// kHikyakPasswordVariable.
std::string SendRequestText(const OutgoingMail& mail);

// The environment variable through which hikyak is given the login's password: set for the
// started process only, so the password never touches the disk.
inline constexpr char kHikyakPasswordVariable[] = "HIKYAK_SMTP_PASSWORD";

// Writes text into a new file of folder dir named by a number 0..32767 from draw (random when
// empty). The file is created exclusively: a number whose file exists is drawn again. Gives
// the file's path; throws ZelError when the folder is missing or not writable.
std::string WriteSendRequestFile(const std::string& dir, std::string_view text,
                                 const std::function<int()>& draw = {});

// Registers the file at path as an attachment of message messageId: a row (encode 'copy',
// rowfile max+1), the file copied whole to tenpDir/rowfile, the message's size grown by its
// length and its flag set to 1, all in one transaction of the main connection: either all of
// it is recorded, or nothing (no row, no raw file, the size as it was). False when the file
// cannot be read or copied (tenpDir missing or not writable); store failures, the message's
// row gone among them, throw ZelError.
bool StoreSentAttachment(TDM1& dm, long long messageId, const std::string& path,
                         const std::string& tenpDir);

}  // namespace zel
