#pragma once
// A scripted line server on 127.0.0.1 for tests of network clients (POP3 here): it stands for a
// server that answers oddly, drops the connection or never answers.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

// What a hostile server sends after its last reply, until the client goes: piece after piece,
// `every` apart (at once when zero).
struct Endless {
    std::string piece;
    std::chrono::milliseconds every{0};
};

// A server on 127.0.0.1 for one connection: it sends greeting (nothing when empty), then
// answers each command line with the next reply. After the last reply it closes the
// connection, or with keepOpen stays silent until the client goes, or with an endless tail
// sends that until the client goes.
// With a pace, the server waits that long after every piece it receives and takes in whatever
// else has come meanwhile before it answers, as a server far away does: the commands a client
// sends without waiting for the answers arrive together, and Backlog tells how many.
class ScriptedServer {
  public:
    ScriptedServer(std::string greeting, std::vector<std::string> replies, bool keepOpen = false,
                   Endless tail = {}, std::chrono::milliseconds pace = {})
        : greeting_(std::move(greeting)),
          replies_(std::move(replies)),
          keepOpen_(keepOpen),
          tail_(std::move(tail)),
          pace_(pace) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            listen(listen_, 4) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        shutdown(listen_, SHUT_RDWR);
        const int c = client_.load();
        if (c >= 0) shutdown(c, SHUT_RDWR);
        thread_.join();
        close(listen_);
    }
    quint16 Port() const { return port_; }
    // The command lines received so far, without CR LF.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    // For each command line: the command lines (it among them) that had arrived and were not
    // answered yet when the server came to it. 1 throughout for a client that waits for each
    // answer.
    std::vector<std::size_t> Backlog() {
        std::lock_guard<std::mutex> lock(mutex_);
        return backlog_;
    }
    // The bytes of the endless tail sent so far.
    std::size_t TailSent() const { return tailSent_.load(); }
    // The first word of each command line (USER, PASS, RETR, ...).
    std::vector<std::string> Verbs() {
        std::vector<std::string> verbs;
        for (const std::string& c : Commands()) verbs.push_back(c.substr(0, c.find(' ')));
        return verbs;
    }

  private:
    void Serve() {
        const int c = accept(listen_, nullptr, nullptr);
        if (c < 0) return;
        client_ = c;
        Write(c, greeting_);
        std::string pending;
        std::size_t next = 0;
        char buf[4096];
        while (next < replies_.size() || keepOpen_) {
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            pending.append(buf, static_cast<std::size_t>(n));
            if (pace_.count() > 0) {
                std::this_thread::sleep_for(pace_);
                for (ssize_t more; (more = recv(c, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
                    pending.append(buf, static_cast<std::size_t>(more));
            }
            for (std::size_t lf; (lf = pending.find("\r\n")) != std::string::npos;) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    commands_.push_back(pending.substr(0, lf));
                    std::size_t lines = 0;
                    for (std::size_t at = 0; (at = pending.find("\r\n", at)) != std::string::npos;
                         at += 2)
                        ++lines;
                    backlog_.push_back(lines);
                }
                pending.erase(0, lf + 2);
                if (next < replies_.size()) Write(c, replies_[next++]);
                if (next == replies_.size() && !tail_.piece.empty()) {
                    while (Write(c, tail_.piece)) {
                        tailSent_ += tail_.piece.size();
                        if (tail_.every.count() > 0) std::this_thread::sleep_for(tail_.every);
                    }
                    client_ = -1;
                    close(c);
                    return;
                }
            }
        }
        client_ = -1;
        close(c);
    }
    // False when the client has gone.
    static bool Write(int fd, const std::string& s) {
        for (std::size_t at = 0; at < s.size();) {
            const ssize_t n = send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string greeting_;
    std::vector<std::string> replies_;
    bool keepOpen_;
    Endless tail_;
    std::chrono::milliseconds pace_;
    std::atomic<std::size_t> tailSent_{0};
    int listen_ = -1;
    std::atomic<int> client_{-1};
    quint16 port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<std::size_t> backlog_;
};

}  // namespace zeltest
