#include <chrono>
#include <cstdio>
#include <string>

#include "core/settings/credential_store.h"
#include "core/settings/settings.h"
#include "core/settings/zel_ini.h"
#include "core/store/fulltext.h"
#include "core/store/tdm1.h"
#include "zelctl/commands.h"

namespace zelctl {

namespace {

int FulltextUsage() {
    std::fputs("usage: zelctl fulltext [on|off]\n", stderr);
    return 2;
}

const char* StateText(zel::FulltextState s) {
    switch (s) {
        case zel::FulltextState::NoEngine:
            return "off (the server has no Mroonga engine)";
        case zel::FulltextState::Off:
            return "off";
        case zel::FulltextState::On:
            return "on";
        case zel::FulltextState::Partial:
            return "incomplete (not used; run zelctl fulltext on or off)";
    }
    return "?";
}

}  // namespace

// fulltext [on|off]: the full-text index of the store (core/store/fulltext.h). "on" makes it
// anew (the store stays usable meanwhile; messages written during the build are indexed by
// the triggers), printing the progress on stderr; "off" drops it; without an argument prints
// the state, and with the index its rows and size. Exit 1 with the reason on stderr when the
// server lacks the Mroonga engine or a statement fails.
int Fulltext(const Args& args) {
    if (args.size() > 1) return FulltextUsage();
    const std::string what = args.empty() ? "" : args[0];
    if (!what.empty() && what != "on" && what != "off") return FulltextUsage();

    const ProgramStore program;
    const zel::DbParams& params = program.params;
    zel::TDM1 dm;
    dm.ConnectDatabase(params);

    if (what == "on") {
        if (!zel::FulltextEngineAvailable(dm)) {
            std::fputs("zelctl fulltext: the server has no Mroonga engine (Debian package "
                       "mariadb-plugin-mroonga, then INSTALL SONAME 'ha_mroonga'); searches "
                       "keep using LIKE\n",
                       stderr);
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        auto lastShown = start;
        zel::FulltextOn(params, [&](std::int64_t done, std::int64_t total, bool indexing) {
            if (indexing) {
                std::fprintf(stderr, "building the index over %lld messages\n",
                             static_cast<long long>(total));
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            if (done != total && now - lastShown < std::chrono::seconds(2)) return;
            lastShown = now;
            std::fprintf(stderr, "copying: %lld of %lld messages\n",
                         static_cast<long long>(done), static_cast<long long>(total));
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const zel::FulltextSize size = zel::ReadFulltextSize(dm);
        std::printf("full-text index on: %lld messages, %.1f MB, built in %.1f s\n",
                    static_cast<long long>(size.rows), size.bytes / 1048576.0, seconds);
        return 0;
    }
    if (what == "off") {
        zel::FulltextOff(dm);
        std::puts("full-text index off");
        return 0;
    }
    const zel::FulltextState state = zel::ReadFulltextState(dm);
    std::printf("full-text index: %s\n", StateText(state));
    if (state == zel::FulltextState::On) {
        const zel::FulltextSize size = zel::ReadFulltextSize(dm);
        std::printf("%lld messages, %.1f MB\n", static_cast<long long>(size.rows),
                    size.bytes / 1048576.0);
    }
    return 0;
}

}  // namespace zelctl
