// The entry point of libzelctl-commands.so, which zelctl opens to run a LOADED subcommand.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <type_traits>

#include "zelctl/commands.h"

namespace zelctl {

// Resolves the Linux /proc/self/exe link. If that fails, the current directory "./" is returned
// instead.
std::string ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return exe.parent_path().string() + "/";
}

namespace {

struct Command {
    const char* name;
    int (*run)(const Args&);
};

// Emits one table entry per LOADED line. BUILTIN lines, such as conv, expand to nothing, so they
// cannot be run through this library.
#define ZELCTL_LOADED_ENTRY(name, function, usage) {name, function},
const Command kLoaded[] = {ZELCTL_COMMANDS(ZELCTL_IGNORE_COMMAND, ZELCTL_LOADED_ENTRY)};

}  // namespace

}  // namespace zelctl

// Finds name by linear search over kLoaded and runs it with argv[0..argc) as Args. An exception
// derived from std::exception becomes status 1 with a message, and a name not in the table gives
// status 2.
extern "C" __attribute__((visibility("default"))) int zelctl_run_loaded(const char* name,
                                                                       int argc, char** argv) {
    // Fails the build if this definition's signature drifts from the RunLoadedFunction type used
    // to look it up.
    static_assert(std::is_same_v<decltype(zelctl_run_loaded), zelctl::RunLoadedFunction>);
    for (const zelctl::Command& c : zelctl::kLoaded) {
        if (std::strcmp(name, c.name) != 0) continue;
        try {
            return c.run(zelctl::Args(argv, argv + argc));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zelctl %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "zelctl: %s is not in %s\n", name, zelctl::kCommandLibrary);
    return 2;
}
