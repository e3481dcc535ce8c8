// zelctl's dispatch. The executable itself links the codec and the C++ runtime only; the
// subcommands built on the core library are in libzelctl-commands.so, opened here only when
// one of them runs (see command_list.h).

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "zelctl/command_list.h"

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*builtin)(const zelctl::Args&);  // null: in the command library
};

#define ZELCTL_BUILTIN_ENTRY(name, function, usage) {name, usage, zelctl::function},
#define ZELCTL_LOADED_ENTRY(name, function, usage) {name, usage, nullptr},
const Command kCommands[] = {ZELCTL_COMMANDS(ZELCTL_BUILTIN_ENTRY, ZELCTL_LOADED_ENTRY)};

int Usage() {
    std::fputs("usage:\n", stderr);
    for (const Command& c : kCommands) std::fprintf(stderr, "  zelctl %s\n", c.usage);
    return 2;
}

// Opens the command library (by the executable's run path: its own folder first) and runs
// the command there. Its symbols are bound as they are first called and made global, as they
// were when the executable linked it all, so the client plug-ins MariaDB and Qt open find what
// they expect. The library stays open until the process ends.
int RunLoaded(const char* name, int argc, char** argv) {
    void* library = dlopen(zelctl::kCommandLibrary, RTLD_LAZY | RTLD_GLOBAL);
    if (library == nullptr) {
        std::fprintf(stderr,
                     "zelctl %s: cannot load %s, which belongs beside zelctl in the program "
                     "folder: %s\n",
                     name, zelctl::kCommandLibrary, dlerror());
        return 1;
    }
    auto* run = reinterpret_cast<zelctl::RunLoadedFunction*>(
        dlsym(library, zelctl::kRunLoadedSymbol));
    if (run == nullptr) {
        std::fprintf(stderr, "zelctl %s: %s\n", name, dlerror());
        return 1;
    }
    return run(name, argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        if (c.builtin == nullptr) return RunLoaded(c.name, argc - 2, argv + 2);
        try {
            return c.builtin(zelctl::Args(argv + 2, argv + argc));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zelctl %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    return Usage();
}
