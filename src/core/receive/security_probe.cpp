/*
 * Decides which protection a POP3 server offers by connecting to it: first with TLS from the first
 * byte, then with STLS, and reports the outcome and the port it held on. ProbePopSecurity works
 * out the two ports from the typed text and calls Try once or twice. It turns each classified
 * result into a SecurityProbe. Try uses a fresh Pop3Client for each attempt and sends no login.
 */
#include "core/receive/security_probe.h"

#include "core/receive/accounts.h"
#include "core/receive/pop3_client.h"

namespace zel {

namespace {

enum class Tried { Works, RefusedCertificate, NotOffered, NoTls, Failed };

// Classifies one connection attempt by the TLS failure the client reports; error gets the client's
// text on any failure and is left as it was on success.
Tried Try(const std::string& host, quint16 port, Pop3Security security, const ProbeOptions& options,
          std::string& error) {
    Pop3Client pop;
    pop.SetConnectTimeout(options.timeout);
    pop.SetReadTimeout(options.timeout);
    pop.SetCaCertificates(options.caCertificates);
    try {
        pop.Connect(host, port, security);
    } catch (const Pop3Error& e) {
        error = e.what();
        // A refused certificate still proves the server speaks TLS, so it is kept apart from a
        // server that does not offer STLS and from a handshake that failed outright.
        switch (e.Tls()) {
            case TlsFailure::Untrusted:
            case TlsFailure::HostName:
            case TlsFailure::Certificate:
                return Tried::RefusedCertificate;
            case TlsFailure::NotOffered:
                return Tried::NotOffered;
            case TlsFailure::Handshake:
                return Tried::NoTls;
            case TlsFailure::None:
                break;
        }
        return Tried::Failed;
    }
    // The connection has already answered the question, so a failing QUIT does not change the
    // result.
    try {
        pop.Quit();
    } catch (const Pop3Error&) {
    }
    return Tried::Works;
}

// The port as a number; 0 when the text is not one from 1 to 65535.
quint16 PortNumber(const std::string& text) {
    if (text.empty() || text.size() > 5) return 0;
    unsigned long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    return n >= 1 && n <= 65535 ? static_cast<quint16>(n) : 0;
}

}  // namespace

SecurityProbe ProbePopSecurity(const std::string& host, const std::string& port,
                               const ProbeOptions& options) {
    SecurityProbe result;
    // Example: port "" gives plainPort 110 and tlsPort options.tlsPort (995 by default); port
    // "2110" gives 2110 for both attempts.
    const bool given = !port.empty() && port != DefaultPopPort;
    const quint16 plainPort = given ? PortNumber(port) : 110;
    if (plainPort == 0) {
        result.error = "port: " + port;
        return result;
    }
    const quint16 tlsPort = given ? plainPort : options.tlsPort;
    std::string error;
    const Tried tls = Try(host, tlsPort, Pop3Security::Tls, options, error);
    if (tls == Tried::Works || tls == Tried::RefusedCertificate) {
        result.outcome = SecurityProbe::Outcome::Tls;
        result.port = std::to_string(tlsPort);
        return result;
    }
    const Tried stls = Try(host, plainPort, Pop3Security::StartTls, options, error);
    result.port = std::to_string(plainPort);
    switch (stls) {
        case Tried::Works:
        case Tried::RefusedCertificate:
            result.outcome = SecurityProbe::Outcome::StartTls;
            break;
        case Tried::NotOffered:
            result.outcome = SecurityProbe::Outcome::NoTls;
            break;
        case Tried::NoTls:
        case Tried::Failed:
            result.outcome = SecurityProbe::Outcome::Unreachable;
            // error holds the STLS attempt's text, which replaced any text from the TLS attempt.
            result.error = error;
            break;
    }
    return result;
}

}  // namespace zel
