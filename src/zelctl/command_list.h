#pragma once
// zelctl's subcommands, in the order its usage lists them. Each line is
//     BUILTIN(NAME, FUNCTION, USAGE)  or  LOADED(NAME, FUNCTION, USAGE)
// with FUNCTION an `int FUNCTION(const Args&)` in namespace zelctl, taking the arguments after
// NAME and returning the exit status: 0 success, 1 failure (message on stderr), 2 wrong usage.
//
// BUILTIN commands are part of the zelctl executable, which links the codec and the C++
// runtime only, so that they start as fast as a small C program. LOADED commands live in
// libzelctl-commands.so beside the executable (built on the core library: Qt, MariaDB, ...),
// which is opened only when one of them runs. A new subcommand is one line here, plus its
// source file in the matching target of CMakeLists.txt.

#include <string>
#include <vector>

#define ZELCTL_COMMANDS(BUILTIN, LOADED)                                       \
    LOADED("init-store", InitStore, "init-store HOST DATABASE USER")           \
    LOADED("init-tables", InitTables, "init-tables [--if-empty]")              \
    BUILTIN("conv", Conv, "conv SUBCOMMAND ...  (zelctl conv help)")           \
    LOADED("fetch", Fetch, "fetch [--account N]")                              \
    LOADED("redecode", Redecode, "redecode [--folder N]")                      \
    LOADED("export", Export, "export --folder N FILE")                         \
    LOADED("fulltext", Fulltext, "fulltext [on|off]")

namespace zelctl {

using Args = std::vector<std::string>;

// The file name of the command library, looked for in the executable's run path (its own
// folder first).
inline constexpr const char* kCommandLibrary = "libzelctl-commands.so";

// The one entry point of the command library: runs LOADED command name with the argc
// arguments after it and returns its exit status; exceptions are reported on stderr as
// "zelctl NAME: what" with status 1.
extern "C" using RunLoadedFunction = int(const char* name, int argc, char** argv);
inline constexpr const char* kRunLoadedSymbol = "zelctl_run_loaded";

#define ZELCTL_DECLARE_COMMAND(name, function, usage) int function(const Args& args);
#define ZELCTL_IGNORE_COMMAND(name, function, usage)

// The executable's own commands.
ZELCTL_COMMANDS(ZELCTL_DECLARE_COMMAND, ZELCTL_IGNORE_COMMAND)

}  // namespace zelctl
