#pragma once
// nmail: the mail-sending library hikyak calls. C linkage: the four entries, and
// nmail_option_text for the settings that are texts.
//
// Texts are byte strings ended by a zero byte: Shift_JIS, header texts already holding
// encoded words (ASCII, unfolded), the body already in JIS (or UTF-8, option 5). A header text
// that still holds Shift_JIS bytes is encoded here: ISO-2022-JP words when JIS X 0208 holds it,
// UTF-8 words otherwise; in address lists only the display names. Every header line is folded
// at blanks to 78 characters and never runs past 998.

#ifdef __cplusplus
extern "C" {
#endif

// Start-up; call once before anything else. Returns 1.
int nmail_startup(void);

// Sets an option. Options:
//   1  the transfer buffer size in bytes (1024 .. 524288)
//   2  the whole send's time limit in seconds before what the message's size adds (1 .. 3600;
//      60 until set): a send ends, failed, after this plus one second for every 50 KB of the
//      message, whatever the server does; each wait for a reply has its own limit besides
// Returns 1 when the option was taken, 0 otherwise.
int nmail_option(int option, int value);

// Sets a text option for the sends that follow; value NULL or "" clears it. Options:
//   2  the SMTP login's user name (Shift_JIS; sent as UTF-8); "" sends without a login
//   3  the login's password (sent as given, UTF-8 for anything beyond ASCII)
//   4  the path of a PEM file whose certificates are trusted besides the system's
//   5  the body's charset: "ISO-2022-JP" (also "" and NULL: the body is 7-bit JIS, sent 7bit,
//      or base64 when a line is over 998 bytes; Shift_JIS in it is converted, to UTF-8 when
//      JIS X 0208 cannot hold it; every double-byte run ends in ESC ( B) or "UTF-8" (the
//      body is UTF-8 text, sent as quoted-printable or base64, whichever is shorter); letter
//      case aside. Any other value is not taken.
//   6  the In-Reply-To header's message id ("<id@host>"); "" sends none
//   7  the References header's message ids, separated by blanks; "" sends none
//   8  how the connection is protected: "tls" (TLS from the start on any port), "starttls"
//      (STARTTLS, which the server must offer: nothing is sent without it, -8), "none" (plain
//      text, no STARTTLS); "" and NULL: as the port and the login decide (below); letter case
//      aside. Any other value is not taken.
// Returns 1 when the option was taken, 0 for an unknown option or value.
int nmail_option_text(int option, const char* value);

// Sends one message over SMTP to host:port. Port 465 speaks TLS from the start; any other
// port turns to TLS with STARTTLS when the server offers it, and must when a user name is set
// (option 2): the login is never made over plain text. The certificate must be trusted (the
// system's authorities and option 4's) and name host. To, Cc and Bcc are address lists; Bcc goes
// into the envelope only. extra_header is one complete header line ("Reply-To: a@b"), left out when
// nothing follows its colon. attachments is a comma-separated list of file paths, inside each of which
// "," is written "%2C" and "%" may be written "%25" (a "%" before anything else stays). flags is reserved
// (0). Returns 1 when the server accepted the message; 0 when the conversation failed, -1 when the
// lists hold no recipient, -2 when an attachment cannot be read, -3 on a bad argument, -4 when the
// server's certificate is not trusted, -5 when it is trusted but for another host name, -6 when the
// server refused the login, -7 when the CA file cannot be read or holds no certificate, -8 when a
// login was due and the server offered no STARTTLS. Nothing is sent unless the message could be
// built.
int nmail_send(const char* host, const char* to, const char* cc, const char* bcc, const char* from,
               const char* subject, const char* body, const char* extra_header,
               const char* attachments, int flags, int port);

// Why the last nmail_send failed, as a zero-ended UTF-8 text: the server's own reply lines when
// it refused a command, libcurl's account of the failure otherwise; "" after a success or a
// failure found before connecting (-1, -2, -3, -7). Valid until the next nmail_send.
const char* nmail_last_error(void);

// Close; releases what start-up took. Returns 1.
int nmail_close(void);

#ifdef __cplusplus
}
#endif
