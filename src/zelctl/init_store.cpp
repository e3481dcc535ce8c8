#include <cstdio>

#include "core/settings/zel_ini.h"
#include "zelctl/commands.h"

namespace zelctl {

// init-store HOST DATABASE USER: points zel.ini of the program folder at a database. The file
// is read as zelmail reads it (first-start entries when there is none) and written back.
int InitStore(const Args& args) {
    if (args.size() != 3) {
        std::fputs("usage: zelctl init-store HOST DATABASE USER\n", stderr);
        return 2;
    }
    zel::InitStore(ProgramFolder(), args[0], args[1], args[2]);
    return 0;
}

}  // namespace zelctl
