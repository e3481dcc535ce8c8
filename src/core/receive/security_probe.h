#pragma once
// Which protection a new POP3 account's server offers, asked before the account is kept:
//
//   SecurityProbe p = ProbePopSecurity(host, port, caCertificates);
//   if (p.outcome == SecurityProbe::Outcome::NoTls) ...ask the user whether plain text will do
//
// First TLS from the first byte, on 995 or on the port the user gave (anything but the
// default 110); then, on the port the user gave or 110, whether CAPA lists STLS and the
// upgrade works. The probe sends CAPA, STLS and QUIT only: never a user name or a password.
// A certificate that is refused still shows that the server speaks TLS: the account gets that
// protection, and receiving names the certificate's fault.

#include <QList>
#include <QSslCertificate>
#include <chrono>
#include <string>

namespace zel {

struct SecurityProbe {
    enum class Outcome {
        Tls,          // TLS from the first byte works on port
        StartTls,     // STLS is offered on port
        NoTls,        // the server answers on port, in plain text only
        Unreachable,  // no POP3 server answered: error says why
    };
    Outcome outcome = Outcome::Unreachable;
    std::string port;   // the port the outcome holds for
    std::string error;  // for Unreachable
};

struct ProbeOptions {
    std::chrono::milliseconds timeout{5000};  // for each connection, greeting and handshake
    unsigned short tlsPort = 995;             // tried first when the user gave no port
    QList<QSslCertificate> caCertificates;    // trusted besides the system's
};

// port: as typed; "" or "110" counts as not given.
SecurityProbe ProbePopSecurity(const std::string& host, const std::string& port,
                               const ProbeOptions& options = {});

}  // namespace zel
