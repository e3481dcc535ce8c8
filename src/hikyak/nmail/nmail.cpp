#include "nmail.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "mime.h"

namespace {

long g_bufferSize = 0;  // 0: libcurl's own
long g_sendSeconds = 60;  // the whole send's limit, before what the message's size adds
std::string g_user, g_password, g_caFile, g_charset, g_inReplyTo, g_references;
// Option 8, lower case: "tls", "starttls", "none" or "".
std::string g_security;
// Why the last send failed (nmail_last_error).
std::string g_lastError;

// The server's replies as a send goes: the last refusal (4xx, 5xx) is kept as its reason.
struct Replies {
    std::string reply;    // the reply being read, its lines joined by "\n"
    bool ended = true;    // its last line came ("NNN " rather than "NNN-")
    std::string refusal;  // the last refusal, unless a reply that went on followed it
};

// The longest reply kept: enough for any reason a server gives.
constexpr size_t kReplyMax = 1024;

// libcurl's trace: only the server's lines are read (CURLINFO_HEADER_IN), never what is sent,
// which holds the login.
int WatchReplies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN) return 0;
    Replies& r = *static_cast<Replies*>(user);
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (r.ended) r.reply.clear();
    r.ended = !(line.size() >= 4 && line[3] == '-');
    if (r.reply.size() < kReplyMax) {
        if (!r.reply.empty()) r.reply += '\n';
        r.reply += line.substr(0, kReplyMax - std::min(kReplyMax, r.reply.size()));
    }
    if (!r.ended) return 0;
    if (r.reply[0] == '4' || r.reply[0] == '5')
        r.refusal = r.reply;
    else if (r.reply.compare(0, 3, "221") != 0)
        r.refusal.clear();
    return 0;
}

// The whole send (connecting, every reply, the transfer) ends after this many milliseconds:
// the base and one second for every 50 KB of the message, so a server that trickles its
// replies or takes the message a byte at a time cannot hold the sender for ever.
long SendLimitMs(size_t messageSize) {
    return g_sendSeconds * 1000 + static_cast<long>(messageSize * 1000 / (50 * 1024));
}

// Seconds for the connection and for a server that stops answering. NMAIL_TIMEOUT
// (whole seconds) shortens them, for tests.
long TimeoutSeconds(long fallback) {
    const char* env = std::getenv("NMAIL_TIMEOUT");
    if (env == nullptr || *env == '\0') return fallback;
    char* end = nullptr;
    long v = std::strtol(env, &end, 10);
    return (end != nullptr && *end == '\0' && v > 0) ? v : fallback;
}

// A regular file's bytes; a folder, a device or an unreadable file gives false.
bool ReadWholeFile(const std::string& path, std::string& data) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    data.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Paths come as Shift_JIS; a file system that names files in UTF-8 is asked for the
// UTF-8 spelling when the bytes as given name nothing.
bool ReadAttachment(const std::string& path, std::string& data) {
    if (ReadWholeFile(path, data)) return true;
    std::string utf8;
    return nmail::SjisToUtf8(path, utf8) && utf8 != path && ReadWholeFile(utf8, data);
}

struct Upload {
    const std::string* text;
    size_t pos;
};

size_t ReadUpload(char* buffer, size_t size, size_t nitems, void* userdata) {
    Upload* u = static_cast<Upload*>(userdata);
    size_t n = std::min(size * nitems, u->text->size() - u->pos);
    std::memcpy(buffer, u->text->data() + u->pos, n);
    u->pos += n;
    return n;
}

std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using Certificates = std::vector<std::unique_ptr<X509, X509Free>>;

// The PEM certificates of a file; false when it cannot be read or holds none.
bool ReadCaFile(const std::string& path, Certificates& certs) {
    std::string pem;
    if (!ReadAttachment(path, pem)) return false;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    while (bio != nullptr) {
        X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (cert == nullptr) break;
        certs.emplace_back(cert);
    }
    BIO_free(bio);
    ERR_clear_error();
    return !certs.empty();
}

// Called by libcurl with each connection's OpenSSL context once the system's authorities are
// in: the CA file's certificates join them.
CURLcode AddCertificates(CURL*, void* sslContext, void* user) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (const auto& cert : *static_cast<const Certificates*>(user))
        X509_STORE_add_cert(store, cert.get());
    ERR_clear_error();
    return CURLE_OK;
}

// The return value of a failed conversation.
int FailureCode(CURL* curl, CURLcode rc) {
    switch (rc) {
        case CURLE_PEER_FAILED_VERIFICATION: {
            // A chain that does not verify fails the handshake with OpenSSL's own error; a good
            // chain for another name fails libcurl's host check after it, leaving its "not
            // verified yet" mark (X509_V_ERR_UNSPECIFIED) or no result, or OpenSSL's
            // HOSTNAME_MISMATCH / IP_ADDRESS_MISMATCH.
            long result = 0;
            curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &result);
            bool hostName = result <= X509_V_ERR_UNSPECIFIED ||
                            result == X509_V_ERR_HOSTNAME_MISMATCH ||
                            result == X509_V_ERR_IP_ADDRESS_MISMATCH;
            return hostName ? -5 : -4;
        }
        case CURLE_LOGIN_DENIED:
            return -6;
        case CURLE_USE_SSL_FAILED:
            return -8;
        default:
            return 0;
    }
}

}  // namespace

extern "C" {

int nmail_startup(void) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return 1;
}

int nmail_option(int option, int value) {
    if (option == 1 && value >= 1024 && value <= 524288) {
        g_bufferSize = value;
        return 1;
    }
    if (option == 2 && value >= 1 && value <= 3600) {
        g_sendSeconds = value;
        return 1;
    }
    return 0;
}

int nmail_option_text(int option, const char* value) {
    std::string* target = option == 2   ? &g_user
                          : option == 3 ? &g_password
                          : option == 4 ? &g_caFile
                          : option == 5 ? &g_charset
                          : option == 6 ? &g_inReplyTo
                          : option == 7 ? &g_references
                          : option == 8 ? &g_security
                                        : nullptr;
    if (target == nullptr) return 0;
    if (option == 8) {
        std::string v = Text(value);
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!v.empty() && v != "tls" && v != "starttls" && v != "none") return 0;
        g_security = v;
        return 1;
    }
    if (option == 5) {
        std::string v = Text(value);
        for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!v.empty() && v != "ISO-2022-JP" && v != "UTF-8") return 0;
        g_charset = v;
        return 1;
    }
    std::fill(target->begin(), target->end(), '\0');
    *target = Text(value);
    return 1;
}

}  // extern "C"

namespace {

int Send(const char* host, const char* to, const char* cc, const char* bcc, const char* from,
         const char* subject, const char* body, const char* extra_header, const char* attachments,
         int port) {
    std::string hostText = Text(host);
    if (hostText.empty() || hostText.find_first_of("/?#@ \t\r\n") != std::string::npos ||
        port <= 0 || port > 65535)
        return -3;

    std::vector<std::string> rcpts;
    for (const char* list : {to, cc, bcc})
        for (const std::string& a : nmail::ParseAddressList(Text(list))) rcpts.push_back(a);
    if (rcpts.empty()) return -1;
    for (const std::string& a : rcpts)
        if (a.find_first_of("\r\n<>") != std::string::npos) return -1;

    nmail::MessageParts parts;
    parts.to = Text(to);
    parts.cc = Text(cc);
    parts.from = Text(from);
    parts.subject = Text(subject);
    parts.body = Text(body);
    parts.extraHeader = Text(extra_header);
    parts.utf8Body = g_charset == "UTF-8";
    parts.inReplyTo = g_inReplyTo;
    parts.references = g_references;
    for (const std::string& path : nmail::SplitAttachmentList(Text(attachments))) {
        nmail::Attachment a;
        if (!ReadAttachment(path, a.data)) return -2;
        size_t slash = path.rfind('/');
        a.name = slash == std::string::npos ? path : path.substr(slash + 1);
        parts.attachments.push_back(std::move(a));
    }
    std::vector<std::string> fromAddr = nmail::ParseAddressList(parts.from);
    std::string mailFrom = fromAddr.empty() ? parts.from : fromAddr[0];
    if (mailFrom.find_first_of("\r\n<>") != std::string::npos) return -3;

    std::string message = nmail::BuildMessage(parts, static_cast<int64_t>(std::time(nullptr)));
    Certificates caCerts;
    if (!g_caFile.empty() && !ReadCaFile(g_caFile, caCerts)) return -7;
    // SASL names travel as UTF-8 (RFC 4616).
    std::string user;
    if (!g_user.empty() && !nmail::SjisToUtf8(g_user, user)) user = g_user;

    // Made before the handle: closing the connection (QUIT) still reports to it.
    Replies replies;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return 0;
    const bool fromStart = g_security == "tls" || (g_security.empty() && port == 465);
    const std::string scheme = fromStart ? "smtps://" : "smtp://";
    std::string url = scheme + hostText + ":" + std::to_string(port);
    if (hostText.find(':') != std::string::npos && hostText.front() != '[')
        url = scheme + "[" + hostText + "]:" + std::to_string(port);
    curl_slist* recipients = nullptr;
    for (const std::string& a : rcpts)
        recipients = curl_slist_append(recipients, ("<" + a + ">").c_str());
    Upload upload{&message, 0};
    long timeout = TimeoutSeconds(30);
    char error[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + mailFrom + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, TimeoutSeconds(10));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, SendLimitMs(message.size()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, WatchReplies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &replies);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    if (g_bufferSize > 0) curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, g_bufferSize);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS chosen, or a login: TLS or nothing is sent. Plain text only when chosen ("none").
    // Otherwise STARTTLS whenever offered. A certificate that fails the check is an error
    // either way, never a quiet return to plain text.
    long useSsl = user.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL;
    if (g_security == "starttls" || g_security == "tls") useSsl = CURLUSESSL_ALL;
    if (g_security == "none") useSsl = CURLUSESSL_NONE;
    curl_easy_setopt(curl, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caCerts.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddCertificates);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &caCerts);
        curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    if (!user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, g_password.c_str());
    }

    CURLcode rc = curl_easy_perform(curl);
    int result = rc == CURLE_OK ? 1 : FailureCode(curl, rc);
    if (rc != CURLE_OK) {
        g_lastError = !replies.refusal.empty() ? replies.refusal
                      : error[0] != '\0'       ? std::string(error)
                                               : std::string(curl_easy_strerror(rc));
        std::fprintf(stderr, "nmail: %s\n", g_lastError.c_str());
    }
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace

extern "C" {

int nmail_send(const char* host, const char* to, const char* cc, const char* bcc, const char* from,
               const char* subject, const char* body, const char* extra_header,
               const char* attachments, int /*flags*/, int port) {
    g_lastError.clear();
    try {
        return Send(host, to, cc, bcc, from, subject, body, extra_header, attachments, port);
    } catch (const std::exception& e) {
        g_lastError = e.what();
        std::fprintf(stderr, "nmail: %s\n", e.what());
        return 0;
    }
}

const char* nmail_last_error(void) { return g_lastError.c_str(); }

int nmail_close(void) {
    for (int option : {2, 3, 4, 5, 6, 7}) nmail_option_text(option, nullptr);
    g_sendSeconds = 60;
    curl_global_cleanup();
    return 1;
}

}  // extern "C"
