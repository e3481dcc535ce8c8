#pragma once
// nmail: the mail-sending library hikyak calls. Four entries, C linkage.
//
// Texts are byte strings ended by a zero byte: Shift_JIS, header texts already holding
// ISO-2022-JP encoded words, the body already in JIS.

#ifdef __cplusplus
extern "C" {
#endif

// Start-up; call once before anything else. Returns 1.
int nmail_startup(void);

// Sets an option. Option 1 is the transfer buffer size in bytes (1024 .. 524288);
// others are ignored. Returns 1 when the option was taken, 0 otherwise.
int nmail_option(int option, int value);

// Sends one message over SMTP to host:port. To, Cc and Bcc are address lists; Bcc goes into
// the envelope only. extra_header is one complete header line ("Reply-To: a@b"), left out
// when nothing follows its colon. attachments is a comma-separated list of file paths.
// flags is reserved (0). Returns 1 when the server accepted the message; 0 when the
// conversation failed, -1 when the lists hold no recipient, -2 when an attachment cannot be
// read, -3 on a bad argument. Nothing is sent unless the message could be built.
int nmail_send(const char* host, const char* to, const char* cc, const char* bcc, const char* from,
               const char* subject, const char* body, const char* extra_header,
               const char* attachments, int flags, int port);

// Close; releases what start-up took. Returns 1.
int nmail_close(void);

#ifdef __cplusplus
}
#endif
