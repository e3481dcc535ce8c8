// Time and peak memory of ParseMessage on messages built to be hard to parse (the cases of
// tests/core/receive_message_hostile.h), each in a child process.
// Usage: parse_bench [SIZE_BYTES [CASE_NAME]]   (size 2 MiB when not given)

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../tests/core/receive_message_hostile.h"

int main(int argc, char** argv) {
    const std::size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2u << 20;
    const std::string_view only = argc > 2 ? argv[2] : "";
    std::printf("%-24s %10s %12s\n", "case", "seconds", "memory/size");
    int failed = 0;
    for (const zelhostile::Case& c : zelhostile::Cases()) {
        if (!only.empty() && only != c.name) continue;
        const zelhostile::Measurement m = zelhostile::Measure(c, size, 120);
        if (!m.finished) {
            std::printf("%-24s %10s %12s\n", c.name, "> 120", "-");
            ++failed;
            continue;
        }
        std::printf("%-24s %10.3f %12.2f\n", c.name, m.seconds, m.memoryRatio);
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
