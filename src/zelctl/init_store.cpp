#include <cstdio>

#include "zelctl/commands.h"

namespace zelctl {

int InitStore(const Args&) {
    std::fputs("zelctl: this command is not available yet\n", stderr);
    return 1;
}

}  // namespace zelctl
