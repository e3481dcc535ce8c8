#include "core/compose/hikyak_jobs.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/qtext.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

constexpr char kMarkerSuffix[] = ".sending";
// What is read of hikyak's standard error, from its end: its reason is its last line.
constexpr std::streamoff kErrorTail = 8192;

// Whether process pid still runs as hikyak (a number given to another program since does not
// count).
bool HikyakRuns(long long pid) {
    if (pid <= 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    if (!cmdline) return true;  // no /proc: the number alone
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    return args.find("hikyak") != std::string::npos;
}

// hikyak's reason from its standard error: its last "hikyak: " line, its parts (joined by
// " / ") on lines of their own, in Shift_JIS. "" when there is none.
std::string ReasonOf(const std::string& errorFile) {
    std::ifstream in(errorFile, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(size > kErrorTail ? size - kErrorTail : 0);
    std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    std::istringstream lines(tail);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("hikyak: ")) reason = line.substr(8);
    QString text = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    text.replace(QStringLiteral(" / "), QStringLiteral("\n"));
    return S(text);
}

}  // namespace

void EnsureSendingState(TDM1& dm) {
    // "送信中"
    dm.ExecSql("insert ignore into state (s_id,name) values (" + std::to_string(kStateSending) +
               ",'\x91\x97\x90M\x92\x86')");
}

std::string HikyakErrorFile(const std::string& request) { return request + ".err"; }

void MarkHikyakSend(const std::string& request, long long messageId, long long pid) {
    const std::string path = request + kMarkerSuffix;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw ZelError("cannot write " + path);
    const std::string text = std::to_string(messageId) + " " + std::to_string(pid) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) throw ZelError("cannot write " + path);
}

bool HikyakSendsPending(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().native().ends_with(kMarkerSuffix)) return true;
    return false;
}

std::vector<HikyakEnd> SettleHikyakSends(TDM1& dm, const std::string& folder) {
    std::vector<fs::path> markers;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().native().ends_with(kMarkerSuffix)) markers.push_back(it->path());
    std::vector<HikyakEnd> ended;
    for (const fs::path& marker : markers) {
        long long id = 0, pid = 0;
        {
            std::ifstream in(marker);
            in >> id >> pid;
        }
        if (HikyakRuns(pid)) continue;
        const std::string name = marker.native();
        const std::string request = name.substr(0, name.size() - (sizeof kMarkerSuffix - 1));
        HikyakEnd end;
        end.messageId = id;
        end.sent = !fs::exists(request, ec);
        if (id > 0) {
            if (end.sent) {
                dm.ExecSql("update mail set s_id=4 where m_id=" + std::to_string(id) +
                           " and s_id=" + std::to_string(kStateSending));
            } else {
                end.reason = ReasonOf(HikyakErrorFile(request));
                dm.ExecSql("update mail set d_id=3, s_id=3 where m_id=" + std::to_string(id) +
                           " and s_id=" + std::to_string(kStateSending));
            }
        }
        // The draft is what is sent again: the request that failed goes with its marker.
        if (!end.sent) fs::remove(request, ec);
        fs::remove(HikyakErrorFile(request), ec);
        fs::remove(marker, ec);
        ended.push_back(std::move(end));
    }
    return ended;
}

}  // namespace zel
