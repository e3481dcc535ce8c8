#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "core/qtext.h"
#include "core/receive/retrieval.h"
#include "core/settings/credential_store.h"
#include "core/settings/families.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/settings/zel_ini.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"
#include "zelctl/commands.h"

namespace zelctl {

namespace {

std::string Utf8(const std::string& sjis) { return zel::Q(sjis).toUtf8().toStdString(); }

int FetchUsage() {
    std::fputs("usage: zelctl fetch [--account N]\n", stderr);
    return 2;
}

}  // namespace

// fetch [--account N]: receives every account of zel.ini in the program folder (the Pop lines
// in file order), or account N only, into the store zel.ini names. One line per new message,
// "id<TAB>subject", then the status summary, in UTF-8. Exit status 0 when every account
// ended ":Ok" (and every sorting rule ran), 1 otherwise, 2 for bad usage.
int Fetch(const Args& args) {
    std::optional<std::size_t> account;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--account" || account || i + 1 >= args.size()) return FetchUsage();
        const std::string& n = args[++i];
        if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
            return FetchUsage();
        account = std::stoul(n);
    }

    int argc = 1;
    char name[] = "zelctl";
    char* argv[] = {name, nullptr};
    // Qt's own event dispatcher, not GLib's: there is no other GLib user to serve here, and
    // GLib's wakes itself with a system call each time the POP3 socket's notifiers are turned
    // on or off, several times a message.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);

    ProgramStore program;
    const zel::Settings& settings = program.settings;
    zel::TDM1 dm;
    dm.ConnectDatabase(program.params);

    zel::ReceiveContext ctx;
    ctx.dm = &dm;
    ctx.settings = &program.settings;
    ctx.credentials = &program.credentials;
    ctx.headerLogPath = settings.Get(zel::keys::TempDir) + "/header.log";
    ctx.tenpDir = settings.Get(zel::keys::TenpDir);
    ctx.programFolder = program.folder;
    ctx.newMail = [](const zel::NewMessage& m) {
        std::printf("%lld\t%s\n", static_cast<long long>(m.id), Utf8(m.subject).c_str());
        std::fflush(stdout);
    };

    std::vector<zel::AccountResult> results;
    if (account) {
        std::optional<zel::AccountResult> r = zel::ReceiveAccount(ctx, *account);
        if (r) results.push_back(std::move(*r));
    } else {
        results = zel::ReceiveAll(ctx);
    }
    for (const zel::AccountResult& r : results)
        if (!r.error.empty())
            std::fprintf(stderr, "zelctl fetch: %s: %s\n", Utf8(r.name).c_str(),
                         Utf8(r.error).c_str());
    std::printf("%s\n", Utf8(zel::ReceiveStatus(results)).c_str());
    bool ok = !results.empty() || !account;
    for (const zel::AccountResult& r : results) ok = ok && r.Ok();
    return ok ? 0 : 1;
}

}  // namespace zelctl
