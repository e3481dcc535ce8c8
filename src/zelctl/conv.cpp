// zelctl conv: the codec on standard input and output, byte for byte.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/charset.h"
#include "codec/jconvert.h"
#include "zelctl/command_list.h"

namespace zelctl {
namespace {

constexpr const char* kUsage =
    "usage: zelctl conv detect | jcode --to jis|euc|sjis | to-sjis | from jis|euc|utf8|sjis"
    " | newline --to crlf|cr|lf | base64 -e|-r|-d | uu -e|-d | binhex -e|-d | header -e|-d\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Asks for transparent huge pages behind the capacity of a large buffer before it is first
// written: one fault per 2 MB instead of one per 4 KB page, which on some virtual machines is
// most of the time a conversion takes. A hint only; nothing changes where it is refused.
void LargePages(std::string& buffer) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t from = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (begin + buffer.capacity()) & ~(kHuge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// All of standard input into data, read straight into the string (sized from the file when
// standard input is a regular file). False, with a message on stderr, on a read error.
bool ReadAll(std::string& data) {
    struct stat st;
    std::size_t want = 1 << 16;
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const off_t here = lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (here >= 0 && here < st.st_size) want = static_cast<std::size_t>(st.st_size - here);
    }
    // One byte more than the known size, so that the end is seen by the second read with no
    // copy; when the room is filled (a pipe, a growing file) it doubles.
    data.reserve(want + 1);
    LargePages(data);
    data.assign(want + 1, '\0');
    std::size_t len = 0;
    for (;;) {
        if (len == data.size()) data.resize(2 * len);
        const ssize_t got = read(STDIN_FILENO, data.data() + len, data.size() - len);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "zelctl conv: reading standard input: %s\n", std::strerror(errno));
            return false;
        }
        if (got == 0) break;
        len += static_cast<std::size_t>(got);
    }
    data.resize(len);
    return true;
}

int Write(std::string_view out) {
    while (!out.empty()) {
        const ssize_t put = write(STDOUT_FILENO, out.data(), out.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            std::perror("zelctl conv: writing standard output");
            return 1;
        }
        out.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

// The index of word in choices, or -1.
int Pick(const std::string& word, std::initializer_list<const char*> choices) {
    int i = 0;
    for (const char* c : choices) {
        if (word == c) return i;
        ++i;
    }
    return -1;
}

int Detect(const std::string& in) {
    char line[64];
    std::snprintf(line, sizeof line, "incode %d\ncharset 0x%04x\n", Jconvert::InCodeCheck(in),
                  static_cast<unsigned>(charset::DetectCharset(in)));
    return Write(line);
}

}  // namespace

int Conv(const Args& args) {
    if (args.empty()) return Usage();
    const std::string& cmd = args[0];
    const std::size_t n = args.size();

    // Arguments are checked before standard input is read.
    std::string in;
    if (cmd == "detect" && n == 1) return ReadAll(in) ? Detect(in) : 1;

    if (cmd == "jcode" && n == 3 && args[1] == "--to") {
        static const int kTargets[] = {Jconvert::CODE_JIS, Jconvert::CODE_EUC, Jconvert::CODE_SJIS};
        const int k = Pick(args[2], {"jis", "euc", "sjis"});
        if (k < 0) return Usage();
        if (!ReadAll(in)) return 1;
        Jconvert::ConvertJCodeInPlace(in, kTargets[k]);
        return Write(in);
    }
    if (cmd == "to-sjis" && n == 1) {
        if (!ReadAll(in)) return 1;
        charset::ConvertTextToSjis(in);
        return Write(in);
    }
    if (cmd == "from" && n == 2) {
        static const charset::Charset kCharsets[] = {charset::CS_JIS, charset::CS_EUC,
                                                     charset::CS_UTF8, charset::CS_SJIS};
        const int k = Pick(args[1], {"jis", "euc", "utf8", "sjis"});
        if (k < 0) return Usage();
        if (!ReadAll(in)) return 1;
        charset::ConvertBufferToSjis(in, kCharsets[k]);
        return Write(in);
    }
    if (cmd == "newline" && n == 3 && args[1] == "--to") {
        static const int kKinds[] = {Jconvert::RET_CRLF, Jconvert::RET_CR, Jconvert::RET_LF};
        const int k = Pick(args[2], {"crlf", "cr", "lf"});
        if (k < 0) return Usage();
        if (!ReadAll(in)) return 1;
        return Write(Jconvert::ConvertReturnCode(in, kKinds[k]));
    }
    if (n == 2) {
        const int mode = Pick(args[1], {"-e", "-d", "-r"});
        const bool enc = mode == 0;
        if (cmd == "base64" && mode >= 0) {
            if (!ReadAll(in)) return 1;
            if (mode == 0) return Write(Jconvert::EncodeBase64(in));
            if (mode == 1) return Write(Jconvert::DecodeBase64(in));
            return Write(Jconvert::EncodeBase64R(in, "\r\n"));
        }
        if ((mode == 0 || mode == 1) && (cmd == "uu" || cmd == "binhex" || cmd == "header")) {
            if (!ReadAll(in)) return 1;
            if (cmd == "uu")
                return Write(enc ? Jconvert::EncodeUU(in, "\r\n") : Jconvert::DecodeUU(in));
            if (cmd == "binhex")
                return Write(enc ? Jconvert::EncodeBinHex(in, "\r\n") : Jconvert::DecodeBinHex(in));
            return Write(enc ? Jconvert::CreateHeaderString(in) : Jconvert::DecodeHeaderString(in));
        }
    }
    return Usage();
}

}  // namespace zelctl
