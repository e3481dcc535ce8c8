#pragma once
// Messages built to make a parser slow or large: many encoded-word openings, containers
// nested deep or re-declaring one boundary, many tiny parts, huge header blocks. Each is
// generated at a given size, parsed in a child process (so that its peak memory is its own),
// and timed. Shared by receive_message_hostile_test and bench/parse_bench.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/receive/message_parse.h"

namespace zelhostile {

// head, then unit repeated while the text stays within size, then tail.
inline std::string Fill(std::string_view head, std::string_view unit, std::string_view tail,
                        std::size_t size) {
    std::string out;
    out.reserve(size + head.size() + tail.size());
    out += head;
    while (out.size() + unit.size() + tail.size() <= size) out += unit;
    out += tail;
    return out;
}

// Nested containers, each with its own boundary (b0, b1, ...), every one closed at the end.
inline std::string NestedDistinct(std::size_t size) {
    std::string out = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
    std::vector<std::string> closes;
    std::size_t used = out.size();
    for (int k = 0;; ++k) {
        const std::string open = "--b" + std::to_string(k) +
                                 "\r\nContent-Type: multipart/mixed; boundary=b" +
                                 std::to_string(k + 1) + "\r\n\r\n";
        const std::string close = "--b" + std::to_string(k) + "--\r\n";
        if (used + open.size() + close.size() > size) break;
        out += open;
        closes.push_back(close);
        used += open.size() + close.size();
    }
    for (auto it = closes.rbegin(); it != closes.rend(); ++it) out += *it;
    return out;
}

struct Case {
    const char* name;
    std::string (*make)(std::size_t size);
};

inline const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Header words: openings that never close, of an unknown and of known charsets.
        {"word_openings", [](std::size_t n) { return Fill("Subject: ", "=?x?b? ", "\r\n\r\nb\r\n", n); }},
        {"word_openings_utf8", [](std::size_t n) { return Fill("Subject: ", "=?utf-8?b?", "\r\n\r\nb\r\n", n); }},
        {"word_openings_far_end", [](std::size_t n) { return Fill("Subject: ", "=?utf-8?q?a", "?=\r\n\r\nb\r\n", n); }},
        // Many short words, the charset changing at every word.
        {"words_alternating", [](std::size_t n) { return Fill("Subject: ", "=?utf-8?q?a?= =?koi8-r?q?b?= ", "\r\n\r\nb\r\n", n); }},
        {"words_unknown_charset", [](std::size_t n) { return Fill("Subject: ", "=?x-zz?q?a?= ", "\r\n\r\nb\r\n", n); }},
        // One subject folded over many lines; a header of many fields.
        {"folded_subject", [](std::size_t n) { return Fill("Subject: a\r\n", " b\r\n", "\r\nb\r\n", n); }},
        {"header_fields", [](std::size_t n) { return Fill("", "X-F: v\r\n", "\r\nb\r\n", n); }},
        // Containers nested in containers that declare the same boundary again.
        {"nested_same_boundary", [](std::size_t n) {
             return Fill("Content-Type: multipart/mixed; boundary=b\r\n\r\n",
                         "--b\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n", "", n);
         }},
        {"nested_distinct", NestedDistinct},
        // Many empty parts; parts without Content-Type whose text looks like header lines
        // between empty lines.
        {"many_parts", [](std::size_t n) {
             return Fill("Content-Type: multipart/mixed; boundary=b\r\n\r\n", "--b\r\n", "", n);
         }},
        {"untyped_parts", [](std::size_t n) {
             return Fill("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n", "X-A: b\r\n\r\n", "", n);
         }},
        {"digest_parts", [](std::size_t n) {
             return Fill("Content-Type: multipart/digest; boundary=b\r\n\r\n", "--b\r\nSubject: s\r\n", "", n);
         }},
        // A Content-Type of many parameter sections before its boundary.
        {"many_parameters", [](std::size_t n) {
             return Fill("Content-Type: multipart/mixed", "; name*1*=%41", "; boundary=b\r\n\r\n--b\r\n\r\nx\r\n", n);
         }},
        // HTML only: tags that never close, entities, line breaks.
        {"html_open_tags", [](std::size_t n) {
             return Fill("Content-Type: text/html\r\n\r\n", "<p><!<style>&amp;</st<br>", "", n);
         }},
        {"empty_lines", [](std::size_t n) { return Fill("Subject: s\r\n\r\n", "\r\n", "", n); }},
        {"one_long_line", [](std::size_t n) {
             return Fill("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n", "QUJD", "", n);
         }},
    };
    return cases;
}

struct Measurement {
    bool finished = false;  // false: the child died or ran out of time
    double seconds = 0;
    double memoryRatio = 0;  // peak RSS growth while parsing, over the message size
};

inline long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

// Parses the case at size in a child process, killed after timeoutSeconds.
inline Measurement Measure(const Case& c, std::size_t size, unsigned timeoutSeconds) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        close(fds[0]);
        alarm(timeoutSeconds);
        std::string message = c.make(size);
        const std::size_t length = message.size();
        const long before = StatusKb("VmRSS:");
        // The peak is counted from here (Linux resets VmHWM on "5").
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const auto start = std::chrono::steady_clock::now();
        const zel::ParsedMessage m = zel::ParseMessage(std::move(message));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const long peak = StatusKb("VmHWM:");
        Measurement r;
        r.finished = m.source.size() == length;
        r.seconds = took.count();
        r.memoryRatio = static_cast<double>(peak - before) * 1024 / static_cast<double>(length);
        if (write(fds[1], &r, sizeof r) != sizeof r) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    Measurement r;
    const bool got = read(fds[0], &r, sizeof r) == sizeof r;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return r;
}

}  // namespace zelhostile
