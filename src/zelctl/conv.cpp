// zelctl conv: the codec on standard input and output, byte for byte.

#include <cstdio>
#include <string>
#include <string_view>

#include "codec/charset.h"
#include "codec/jconvert.h"
#include "zelctl/commands.h"

namespace zelctl {
namespace {

constexpr const char* kUsage =
    "usage: zelctl conv detect | jcode --to jis|euc|sjis | to-sjis | from jis|euc|utf8|sjis"
    " | newline --to crlf|cr|lf | base64 -e|-r|-d | uu -e|-d | binhex -e|-d | header -e|-d\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::string ReadAll(std::FILE* f) {
    std::string data;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, got);
    return data;
}

int Write(std::string_view out) {
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::perror("zelctl conv: writing standard output");
        return 1;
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

int Detect() {
    const std::string in = ReadAll(stdin);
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

    if (cmd == "detect" && n == 1) return Detect();

    if (cmd == "jcode" && n == 3 && args[1] == "--to") {
        static const int kTargets[] = {Jconvert::CODE_JIS, Jconvert::CODE_EUC, Jconvert::CODE_SJIS};
        const int k = Pick(args[2], {"jis", "euc", "sjis"});
        if (k < 0) return Usage();
        return Write(Jconvert::ConvertJCode(ReadAll(stdin), kTargets[k]));
    }
    if (cmd == "to-sjis" && n == 1) {
        std::string text = ReadAll(stdin);
        charset::ConvertTextToSjis(text);
        return Write(text);
    }
    if (cmd == "from" && n == 2) {
        static const charset::Charset kCharsets[] = {charset::CS_JIS, charset::CS_EUC,
                                                     charset::CS_UTF8, charset::CS_SJIS};
        const int k = Pick(args[1], {"jis", "euc", "utf8", "sjis"});
        if (k < 0) return Usage();
        std::string text = ReadAll(stdin);
        charset::ConvertBufferToSjis(text, kCharsets[k]);
        return Write(text);
    }
    if (cmd == "newline" && n == 3 && args[1] == "--to") {
        static const int kKinds[] = {Jconvert::RET_CRLF, Jconvert::RET_CR, Jconvert::RET_LF};
        const int k = Pick(args[2], {"crlf", "cr", "lf"});
        if (k < 0) return Usage();
        return Write(Jconvert::ConvertReturnCode(ReadAll(stdin), kKinds[k]));
    }
    if (n == 2) {
        const int mode = Pick(args[1], {"-e", "-d", "-r"});
        if (cmd == "base64" && mode >= 0) {
            const std::string in = ReadAll(stdin);
            if (mode == 0) return Write(Jconvert::EncodeBase64(in));
            if (mode == 1) return Write(Jconvert::DecodeBase64(in));
            return Write(Jconvert::EncodeBase64R(in, "\r\n"));
        }
        if (mode == 0 || mode == 1) {
            const bool enc = mode == 0;
            if (cmd == "uu") {
                const std::string in = ReadAll(stdin);
                return Write(enc ? Jconvert::EncodeUU(in, "\r\n") : Jconvert::DecodeUU(in));
            }
            if (cmd == "binhex") {
                const std::string in = ReadAll(stdin);
                return Write(enc ? Jconvert::EncodeBinHex(in, "\r\n") : Jconvert::DecodeBinHex(in));
            }
            if (cmd == "header") {
                const std::string in = ReadAll(stdin);
                return Write(enc ? Jconvert::CreateHeaderString(in)
                                 : Jconvert::DecodeHeaderString(in));
            }
        }
    }
    return Usage();
}

}  // namespace zelctl
