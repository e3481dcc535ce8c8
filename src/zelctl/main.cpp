/*
 * Dispatches zelctl subcommands. main looks up argv[1] in kCommands, hands the remaining arguments
 * to that entry's function and returns its status. Any std::exception it throws is printed on
 * stderr after the command name, with exit 1. A missing or unknown command prints every usage line
 * and exits 2. ProgramFolder gives the running executable's directory with a trailing slash.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "zelctl/commands.h"

namespace zelctl {

std::string ProgramFolder() {
    std::error_code ec;
    // If /proc/self/exe cannot be read, "./" is returned, so callers can still append a file name
    // directly.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return exe.parent_path().string() + "/";
}

}  // namespace zelctl

namespace {

struct Command {
    const char* name;
    int (*run)(const zelctl::Args&);
    const char* usage;
};

const Command kCommands[] = {
    {"init-store", zelctl::InitStore, "init-store HOST DATABASE USER"},
    {"init-tables", zelctl::InitTables, "init-tables [--if-empty]"},
    {"conv", zelctl::Conv, "conv SUBCOMMAND ...  (zelctl conv help)"},
    {"fetch", zelctl::Fetch, "fetch [--account N]"},
    {"redecode", zelctl::Redecode, "redecode [--folder N]"},
    {"export", zelctl::Export, "export --folder N FILE"},
    {"fulltext", zelctl::Fulltext, "fulltext [on|off]"},
};

int Usage() {
    std::fputs("usage:\n", stderr);
    for (const Command& c : kCommands) std::fprintf(stderr, "  zelctl %s\n", c.usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        try {
            // Args spans argv+2 to argv+argc, so a command sees only its own arguments, never its
            // name.
            return c.run(zelctl::Args(argv + 2, argv + argc));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zelctl %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    return Usage();
}
