#include "core/compose/send.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "codec/base64.h"
#include "codec/codes.h"
#include "codec/cp932.h"
#include "codec/jconvert.h"
#include "codec/mime_word.h"
#include "core/compose/mail_encoding.h"
#include "core/qtext.h"
#include "core/receive/message_store.h"
#include "core/store/ids.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"

namespace zel {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// One header, folded; line breaks inside a value would start new header lines, so they
// become blanks.
void AddHeader(std::string& out, std::string_view name, std::string_view value) {
    out += FoldedHeader(name, value);
}

std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Address characters that can never be part of an address we hand to the server.
bool UsableAddress(std::string_view a) {
    if (a.empty() || a.find('@') == std::string_view::npos) return false;
    for (unsigned char c : a)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == '"' || c == '(' ||
            c == ')')
            return false;
    return true;
}

// Calls each(i, quoted) for every character of an address text that is not part of a comment,
// in order; quoted tells that it belongs to a quoted string (its quote marks included). A
// backslash keeps the character after it inside a quoted string and inside a comment.
template <class Each>
void ForEachOutsideComments(std::string_view s, Each&& each) {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto b = static_cast<unsigned char>(c);
        // A Shift_JIS pair is one character: its trail byte may be a backslash (表, ソ) or "@".
        if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < s.size()) {
            if (depth == 0) {
                each(i, quoted);
                each(i + 1, quoted);
            }
            ++i;
            continue;
        }
        if (depth > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        } else if (quoted) {
            each(i, true);
            if (c == '\\' && i + 1 < s.size())
                each(++i, true);
            else if (c == '"')
                quoted = false;
        } else if (c == '(') {
            depth = 1;
        } else {
            quoted = c == '"';
            each(i, quoted);
        }
    }
}

// Removes comments (outside quoted strings) from an address piece.
std::string WithoutComments(std::string_view s) {
    std::string out;
    ForEachOutsideComments(s, [&](std::size_t i, bool) { out += s[i]; });
    return out;
}

std::string AddressOfPiece(std::string_view piece) {
    // The address inside the last "<...>" outside quotes and comments.
    std::size_t open = std::string_view::npos, close = std::string_view::npos;
    ForEachOutsideComments(piece, [&](std::size_t i, bool quoted) {
        if (quoted) return;
        if (piece[i] == '<') {
            open = i;
            close = std::string_view::npos;
        } else if (piece[i] == '>' && open != std::string_view::npos) {
            close = i;
        }
    });
    if (open != std::string_view::npos && close != std::string_view::npos)
        return Trim(piece.substr(open + 1, close - open - 1));
    return Trim(WithoutComments(piece));
}

std::string RandomHex(int bytes) {
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const unsigned v = static_cast<unsigned>(gen() & 0xFF);
        out += kHex[v >> 4];
        out += kHex[v & 15];
    }
    return out;
}

// filename*= as RFC 2231 writes it: UTF-8 bytes, every byte outside attr-char as %XX; a
// long value in numbered pieces (filename*0*=, filename*1*= ...) of a short line each.
std::string Rfc2231Filename(std::string_view sjis) {
    const std::string utf8 = SjisToUtf8(sjis);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::vector<std::string> pieces(1, "UTF-8''");
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        std::string unit;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::strchr("!#$&+-.^_`|~", c) != nullptr) {
            unit = static_cast<char>(c);
        } else {
            unit = {'%', kHex[c >> 4], kHex[c & 15]};
        }
        // A piece starts at a character: continuation bytes stay with their lead byte.
        if (pieces.back().size() + unit.size() > 60 && (c & 0xC0) != 0x80) pieces.emplace_back();
        pieces.back() += unit;
    }
    if (pieces.size() == 1) return "filename*=" + pieces.front();
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += "; ";
        out += "filename*" + std::to_string(i) + "*=" + pieces[i];
    }
    return out;
}

std::string Quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\r' || c == '\n') c = ' ';
        out += c;
    }
    return out + "\"";
}

std::string ReadWholeFile(const std::string& path) {
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ZelError(text::FileReadFailedMessage(path, S(file.errorString())));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ZelError(text::FileReadFailedMessage(path, S(file.errorString())));
    return bytes.toStdString();
}

// A host name, an IPv4 address or a bracketed IPv6 address; nothing that could change what
// the URL names.
bool UsableHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3) return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        return true;
    }
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

struct Upload {
    std::string_view data;
    std::size_t pos = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, up->data.size() - up->pos);
    std::memcpy(buffer, up->data.data() + up->pos, n);
    up->pos += n;
    return n;
}

// The certificates of a CA file, added to each TLS connection's store beside the system's.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using CaCertificates = std::vector<std::unique_ptr<X509, X509Free>>;

// Every PEM certificate of the file at path (Shift_JIS). A file that cannot be read, or that
// holds no certificate, throws ZelError.
CaCertificates ReadCaFile(const std::string& path) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const ZelError& error) {
        throw ZelError(std::string(text::kSendFailed) + "\n" + text::kCaFileUnreadable +
                       error.what());
    }
    CaCertificates certs;
    std::unique_ptr<BIO, int (*)(BIO*)> bio(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), BIO_free);
    while (bio) {
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (cert == nullptr) break;
        certs.emplace_back(cert);
    }
    ERR_clear_error();  // the end of the file reads as an error
    if (certs.empty())
        throw ZelError(std::string(text::kSendFailed) + "\n" + text::kCaFileEmpty + path);
    return certs;
}

// libcurl's hook, called with each connection's OpenSSL context after the system's
// authorities are loaded: the CA file's certificates join them.
CURLcode AddCaCertificates(CURL*, void* sslContext, void* user) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (const auto& cert : *static_cast<const CaCertificates*>(user))
        X509_STORE_add_cert(store, cert.get());  // one already there is no error worth a word
    ERR_clear_error();
    return CURLE_OK;
}

// Whether a failed certificate check (CURLINFO_SSL_VERIFYRESULT) was the host name's. A chain
// that does not verify fails during the handshake with OpenSSL's own error (unknown issuer,
// expired, ...). A good chain for another name fails libcurl's host check after it, which
// leaves its "not verified yet" mark, X509_V_ERR_UNSPECIFIED, or no result at all; OpenSSL's
// own host check would say HOSTNAME_MISMATCH or IP_ADDRESS_MISMATCH.
bool WrongHostName(long verifyResult) {
    return verifyResult <= X509_V_ERR_UNSPECIFIED || verifyResult == X509_V_ERR_HOSTNAME_MISMATCH ||
           verifyResult == X509_V_ERR_IP_ADDRESS_MISMATCH;
}

// The line that says why a send failed, when libcurl's code tells; "" otherwise.
std::string FailureReason(CURL* c, CURLcode rc) {
    switch (rc) {
        case CURLE_PEER_FAILED_VERIFICATION: {
            long result = 0;
            curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &result);
            return WrongHostName(result) ? text::kCertWrongHost : text::kCertNotTrusted;
        }
        case CURLE_USE_SSL_FAILED:
            return text::kTlsRequired;
        case CURLE_SSL_CONNECT_ERROR:
            return text::kTlsFailed;
        case CURLE_LOGIN_DENIED:
            return text::kLoginDenied;
        case CURLE_COULDNT_RESOLVE_HOST:
            return text::kHostNotFound;
        case CURLE_COULDNT_CONNECT:
            return text::kCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return text::kNoAnswer;
        default:
            return {};
    }
}

void CurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

namespace {

// ASCII brackets as full-width ones: a subject's brackets never read as a comment.
std::string WidenedBrackets(std::string_view text) {
    std::string widened;
    widened.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '(')
            widened += "\x81\x69";
        else if (c == ')')
            widened += "\x81\x6A";
        else
            widened += c;
    }
    return widened;
}

// The longest line SMTP carries (RFC 5321), its CR LF aside.
constexpr std::size_t kSmtpLine = 998;

bool LinesFit(std::string_view text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop - start > kSmtpLine) return false;
        if (end == std::string_view::npos) return true;
        start = end + 2;
    }
}

}  // namespace

std::string EncodeHeaderField(std::string_view text, MailCharset charset) {
    return EncodeUnstructured(WidenedBrackets(text), charset);
}

std::string EncodeHeaderField(std::string_view text) {
    const std::string widened = WidenedBrackets(text);
    return EncodeUnstructured(widened, CharsetOf(widened));
}

std::string EncodeFromHeader(std::string_view text, MailCharset charset) {
    return EncodeAddressList(text, charset);
}

std::string EncodeFromHeader(std::string_view text) {
    return EncodeAddressList(text, CharsetOf(text));
}

std::string JisBody(std::string_view sjisBody) {
    return EncodeBody(sjisBody, MailCharset::Iso2022Jp).text;
}

MailCharset ChooseCharset(const OutgoingMail& mail) {
    const std::string subject = WidenedBrackets(mail.subject);
    for (const std::string_view text :
         {std::string_view(subject), std::string_view(mail.to), std::string_view(mail.cc),
          std::string_view(mail.bcc), std::string_view(mail.from), std::string_view(mail.replyTo),
          std::string_view(mail.body)})
        if (CharsetOf(text) == MailCharset::Utf8) return MailCharset::Utf8;
    // 7-bit lines are carried as they are: one longer than SMTP allows needs an encoding.
    return LinesFit(JisBody(mail.body)) ? MailCharset::Iso2022Jp : MailCharset::Utf8;
}

std::vector<std::string> ParseAddressList(std::string_view text) {
    std::vector<std::string> out;
    auto take = [&](std::string_view piece) {
        const std::string trimmed = Trim(piece);
        if (trimmed.empty()) return;
        const std::string address = AddressOfPiece(trimmed);
        if (!UsableAddress(address)) throw ZelError(std::string(text::kBadRecipient) + trimmed);
        out.push_back(address);
    };
    bool angle = false;
    std::size_t start = 0;
    ForEachOutsideComments(text, [&](std::size_t i, bool quoted) {
        if (quoted) return;
        const char c = text[i];
        if (c == '<') {
            angle = true;
        } else if (c == '>') {
            angle = false;
        } else if (!angle && (c == ',' || c == ';')) {
            take(text.substr(start, i - start));
            start = i + 1;
        } else if (!angle && c == ':') {
            // A group's name ("friends: a@example.jp, b@example.jp;").
            start = i + 1;
        }
    });
    if (start < text.size()) take(text.substr(start));
    return out;
}

Envelope MakeEnvelope(const OutgoingMail& mail) {
    Envelope env;
    for (const std::string* list : {&mail.to, &mail.cc, &mail.bcc})
        for (std::string& a : ParseAddressList(*list)) env.recipients.push_back(std::move(a));
    if (env.recipients.empty()) throw ZelError(text::kNoRecipient);
    const std::vector<std::string> from = ParseAddressList(mail.from);
    if (from.empty()) throw ZelError(std::string(text::kBadRecipient) + mail.from);
    env.sender = from.front();
    return env;
}

std::string BuildMimeMessage(const OutgoingMail& mail) {
    std::string head;
    const MailCharset charset = ChooseCharset(mail);
    AddHeader(head, "Subject", EncodeHeaderField(mail.subject, charset));
    if (!Trim(mail.to).empty()) AddHeader(head, "To", EncodeAddressList(mail.to, charset));
    if (!Trim(mail.cc).empty()) AddHeader(head, "Cc", EncodeAddressList(mail.cc, charset));
    AddHeader(head, "From", EncodeAddressList(mail.from, charset));
    if (!Trim(mail.replyTo).empty())
        AddHeader(head, "Reply-To", EncodeAddressList(mail.replyTo, charset));
    AddHeader(head, "X-Mailer", "mail");
    // With the day of the week, as most mail programs write it (Qt leaves it out).
    const QDateTime now = QDateTime::currentDateTime();
    AddHeader(
        head, "Date",
        S(QLocale::c().toString(now, QStringLiteral("ddd, ")) + now.toString(Qt::RFC2822Date)));
    std::string domain = "localhost";
    try {
        const std::vector<std::string> addr = ParseAddressList(mail.from);
        if (!addr.empty()) domain = addr.front().substr(addr.front().rfind('@') + 1);
    } catch (const ZelError&) {
    }
    AddHeader(head, "Message-ID",
              "<" + std::to_string(QDateTime::currentSecsSinceEpoch()) + "." + RandomHex(8) + "@" +
                  domain + ">");
    if (!Trim(mail.inReplyTo).empty()) AddHeader(head, "In-Reply-To", Trim(mail.inReplyTo));
    if (!Trim(mail.references).empty()) AddHeader(head, "References", Trim(mail.references));
    AddHeader(head, "MIME-Version", "1.0");

    const EncodedBody body = EncodeBody(mail.body, charset);
    const std::string textType = std::string("text/plain; charset=") + CharsetName(charset);
    if (mail.attachments.empty()) {
        AddHeader(head, "Content-Type", textType);
        AddHeader(head, "Content-Transfer-Encoding", body.transferEncoding);
        // The data ends with a line end before the closing dot.
        const bool ends = body.text.empty() || body.text.back() == '\n';
        return head + std::string(kCrLf) + body.text + (ends ? "" : "\r\n");
    }

    const std::string boundary = "----=_zel_" + RandomHex(12);
    AddHeader(head, "Content-Type", "multipart/mixed; boundary=\"" + boundary + "\"");
    std::string out = head + std::string(kCrLf);
    out += "--" + boundary + "\r\n";
    AddHeader(out, "Content-Type", textType);
    AddHeader(out, "Content-Transfer-Encoding", body.transferEncoding);
    out += kCrLf;
    // The line end before a boundary belongs to the boundary: the body keeps its last line
    // break, or its lack of one.
    out += body.text;
    out += kCrLf;
    for (const std::string& path : mail.attachments) {
        const std::string bytes = ReadWholeFile(path);
        const std::string name = FileNameOf(path);
        // Readers that know RFC 2231 take filename*; the others read the words of name=.
        const std::string encodedName = Quoted(EncodeUnstructured(name, CharsetOf(name)));
        out += "--" + boundary + "\r\n";
        AddHeader(out, "Content-Type", "application/octet-stream; name=" + encodedName);
        AddHeader(out, "Content-Transfer-Encoding", "base64");
        AddHeader(out, "Content-Disposition",
                  "attachment; filename=" + encodedName + "; " + Rfc2231Filename(name));
        out += kCrLf;
        out += Jconvert::EncodeBase64R(bytes, kCrLf);
        if (out.back() != '\n') out += kCrLf;
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

namespace {

// A line of the server's EHLO answer that offers STARTTLS ("250-STARTTLS", "250 starttls").
bool OffersStartTls(std::string_view line) {
    if (line.size() < 12 || !line.starts_with("250") || (line[3] != '-' && line[3] != ' '))
        return false;
    std::string_view word = line.substr(4, 8);
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(word[i])) != "STARTTLS"[i]) return false;
    const std::string_view rest = line.substr(12);
    return rest.empty() || rest.front() == '\r' || rest.front() == '\n' || rest.front() == ' ';
}

// What the server's answers tell during a send.
struct ServerAnswers {
    bool* startTlsOffered = nullptr;  // set when a line of the EHLO answer offers STARTTLS
    std::string reply;                // the reply being read, its lines joined by "\n"
    bool replyEnded = true;           // its last line came ("NNN " rather than "NNN-")
    // The last refusal (4xx, 5xx) not followed by a reply that went on (the answer to QUIT
    // does not count).
    std::string refusal;
};

// The server's last reply is kept to this many bytes: enough for any reason a server gives.
constexpr std::size_t kReplyMax = 1024;

// libcurl's view of the conversation: only the server's lines (CURLINFO_HEADER_IN) are looked
// at, never what is sent, which holds the login.
int WatchServer(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN) return 0;
    auto& answers = *static_cast<ServerAnswers*>(user);
    std::string_view line(data, size);
    if (answers.startTlsOffered && OffersStartTls(line)) *answers.startTlsOffered = true;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::string& reply = answers.reply;
    if (answers.replyEnded) reply.clear();
    answers.replyEnded = !(line.size() >= 4 && line[3] == '-');
    if (reply.size() < kReplyMax) {
        if (!reply.empty()) reply += '\n';
        reply.append(line.substr(0, kReplyMax - std::min(kReplyMax, reply.size())));
    }
    if (!answers.replyEnded) return 0;
    if (reply.starts_with('4') || reply.starts_with('5'))
        answers.refusal = reply;
    else if (!reply.starts_with("221"))
        answers.refusal.clear();
    return 0;
}

// The server's refusal as text to show: UTF-8 as such, other bytes outside printable ASCII
// as "?".
std::string RefusalText(const std::string& reply) {
    if (reply.empty()) return {};
    const QString utf8 = QString::fromUtf8(reply.data(), static_cast<qsizetype>(reply.size()));
    if (!utf8.contains(QChar::ReplacementCharacter)) return S(utf8);
    std::string shown = reply;
    for (char& ch : shown)
        if (ch != '\n' &&
            (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E))
            ch = '?';
    return shown;
}

}  // namespace

std::string SendSmtp(const OutgoingMail& mail, const SmtpLimits& limits, bool* startTlsOffered) {
    if (startTlsOffered) *startTlsOffered = false;
    const Envelope env = MakeEnvelope(mail);
    long port = 25;
    if (!mail.port.empty()) {
        try {
            std::size_t used = 0;
            port = std::stol(mail.port, &used);
            if (used != mail.port.size() || port <= 0 || port > 65535) throw std::out_of_range("");
        } catch (const std::exception&) {
            throw ZelError("SmtpPort: " + mail.port);
        }
    }
    if (!UsableHost(mail.host)) throw ZelError("Smtp: " + mail.host);
    const std::string message = BuildMimeMessage(mail);
    CaCertificates caCertificates;
    if (!mail.caFile.empty()) caCertificates = ReadCaFile(mail.caFile);

    CurlOnce();
    // Made before the handle: closing it (QUIT) still writes to both.
    ServerAnswers answers;
    answers.startTlsOffered = startTlsOffered;
    char errorText[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw ZelError("curl_easy_init");
    curl_slist* rcpt = nullptr;
    for (const std::string& a : env.recipients)
        rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcptOwner(rcpt, curl_slist_free_all);

    Upload upload{message};
    const bool fromStart =
        mail.security == "tls" || (mail.security != "starttls" && mail.security != "none" &&
                                   (port == 465 || mail.tlsFromStart));
    const std::string url =
        (fromStart ? "smtps://" : "smtp://") + mail.host + ":" + std::to_string(port);
    const std::string sender = "<" + env.sender + ">";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS chosen, or a login: TLS or nothing is sent, so a server (or whoever stands in
    // between) that offers no STARTTLS gets neither password nor mail. Plain text only when the
    // user chose it. Otherwise STARTTLS is used whenever offered; a certificate that fails the
    // check is an error all the same, never a quiet return to plain text.
    long useSsl = mail.user.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL;
    if (mail.security == "starttls" || mail.security == "tls") useSsl = CURLUSESSL_ALL;
    if (mail.security == "none") useSsl = CURLUSESSL_NONE;
    curl_easy_setopt(c, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caCertificates.empty()) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, AddCaCertificates);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &caCertificates);
        // The store is changed per connection: none may be kept for another one.
        curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    // SASL names and passwords travel as UTF-8 (RFC 4616).
    QByteArray user, password;
    if (!mail.user.empty()) {
        user = Q(mail.user).toUtf8();
        password = Q(mail.password).toUtf8();
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.responseSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.responseSeconds);
    // The whole conversation has its limit too: a server that trickles a byte now and then
    // keeps every wait short and would hold the editor for ever.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.WholeMilliseconds(message.size()));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // The server's answers: whether STARTTLS was offered, and its reason when it refuses.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, WatchServer);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &answers);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    const CURLcode rc = curl_easy_perform(c);
    password.fill('\0');
    if (rc != CURLE_OK) {
        std::string reason = FailureReason(c, rc);
        if (!reason.empty()) reason += "\n";
        // The server's own words say more than libcurl's ("Weird server reply").
        const std::string refusal = RefusalText(answers.refusal);
        throw ZelError(std::string(text::kSendFailed) + "\n" + reason +
                       (!refusal.empty()       ? text::kServerReply + refusal
                        : errorText[0] != '\0' ? std::string(errorText)
                                               : std::string(curl_easy_strerror(rc))));
    }
    return message;
}

std::string SendRequestText(const OutgoingMail& mail) {
    std::string attachments;
    for (const std::string& path : mail.attachments) {
        if (!attachments.empty()) attachments += ',';
        for (char c : path) {
            if (c == '%')
                attachments += "%25";
            else if (c == ',')
                attachments += "%2C";
            else
                attachments += c;
        }
    }
    const MailCharset charset = ChooseCharset(mail);
    const std::string lines[] = {
        "smtphost=" + mail.host,
        "smtpport=" + mail.port,
        "subject=" + EncodeHeaderField(mail.subject, charset),
        "mailto=" + EncodeAddressList(mail.to, charset),
        "cc=" + EncodeAddressList(mail.cc, charset),
        "bcc=" + EncodeAddressList(mail.bcc, charset),
        "from=" + EncodeAddressList(mail.from, charset),
        "attachement=" + attachments,
        "Replay-To=Reply-To: " + EncodeAddressList(mail.replyTo, charset),
        mail.user.empty() ? std::string() : "smtpuser=" + mail.user,
        mail.caFile.empty() ? std::string() : "cafile=" + mail.caFile,
        mail.security.empty() ? std::string() : "security=" + mail.security,
        Trim(mail.inReplyTo).empty() ? std::string() : "inreplyto=" + Trim(mail.inReplyTo),
        Trim(mail.references).empty() ? std::string() : "references=" + Trim(mail.references),
        std::string("charset=") + CharsetName(charset),
        "body",
    };
    std::string out;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        // A line break inside a setting or field would start another key.
        for (char ch : line) out += (ch == '\r' || ch == '\n') ? ' ' : ch;
        out += kCrLf;
    }
    // The body in its charset, as text: hikyak gives it its transfer encoding.
    const std::string body =
        charset == MailCharset::Iso2022Jp ? JisBody(mail.body) : SjisToUtf8(CrLfText(mail.body));
    out += body;
    if (!body.empty() && body.back() != '\n') out += kCrLf;
    return out;
}

std::string WriteSendRequestFile(const std::string& dir, std::string_view text,
                                 const std::function<int()>& draw) {
    std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> dist(0, 32767);
    for (int attempt = 0; attempt < 200000; ++attempt) {
        const int n = draw ? draw() : dist(gen);
        const std::string path = dir + "/" + std::to_string(n);
        // It holds the whole mail and its addresses: readable by the user alone.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw ZelError(std::string(text::kSendRequestWriteFailed) + dir + "\n" +
                           std::strerror(errno));
        }
        std::size_t done = 0;
        int error = 0;
        while (done < text.size()) {
            const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error != 0) {
            ::unlink(path.c_str());
            throw ZelError(std::string(text::kSendRequestWriteFailed) + path + "\n" +
                           std::strerror(error));
        }
        return path;
    }
    throw ZelError(std::string(text::kSendRequestWriteFailed) + dir);
}

bool StoreSentAttachment(TDM1& dm, long long messageId, const std::string& path,
                         const std::string& tenpDir) {
    // Whatever can fail without the store is settled before anything is written.
    const QFileInfo dirInfo(Q(tenpDir));
    if (tenpDir.empty() || !dirInfo.isDir() || !dirInfo.isWritable()) return false;
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const ZelError&) {
        return false;
    }
    if (!dm.Connected()) throw ZelError(kNotConnectedMessage);

    // The row, the raw file and the size in one transaction on the window's own connection
    // (the second one belongs to a receive that may be running), pinned so that a connection
    // lost midway is not replaced by a session that would go on without the transaction. The
    // raw file, claimed by AddAttachmentRow, is removed again unless the transaction commits.
    ScopedRelease release(dm);
    // The file number is taken before the transaction, which then holds no lock on the
    // store's counter.
    ReserveIds(dm, Conn::Main, IdKind::Rowfile, 1);
    try {
        dm.ExecSql("start transaction");
    } catch (const DbError& e) {
        if (!e.IsConnectionFailure()) throw;
        dm.ExecSql("start transaction");  // a connection found lost: nothing ran yet
    }
    dm.Pin(Conn::Main, true);
    std::string claimed;
    const auto undo = [&] {
        try {
            dm.ExecSql("rollback");
        } catch (const ZelError&) {
            // The connection is gone: the server drops the open transaction with it.
        }
        dm.Pin(Conn::Main, false);
        if (!claimed.empty()) QFile::remove(Q(claimed));
    };
    try {
        const std::int64_t rowfile =
            AddAttachmentRow(dm, messageId, FileNameOf(path), "copy", tenpDir, Conn::Main);
        claimed = tenpDir + "/" + std::to_string(rowfile);
        if (!WriteAttachmentFile(tenpDir, rowfile, bytes)) {
            undo();
            return false;
        }
        if (dm.ExecSql("update mail set size=size+" + std::to_string(bytes.size()) +
                       ",flag=1 where m_id=" + std::to_string(messageId)) == 0)
            throw ZelError(text::DraftRowMissingMessage(messageId));
        dm.ExecSql("commit");
    } catch (...) {
        undo();
        throw;
    }
    dm.Pin(Conn::Main, false);
    return true;
}

}  // namespace zel
