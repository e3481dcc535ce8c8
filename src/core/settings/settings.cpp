/*
 * Holds zel.ini as a vector of raw lines. FromText and ReadFile cut text into lines. IndexOf, Get
 * and Set find the first line whose name matches under Shift_JIS-aware ASCII folding. ToText and
 * WriteFile join the lines with CR LF and replace the file through a temporary. The typed
 * accessors (int, switch, font) are thin layers over Get and Set. MakeSettingLine checks every
 * line before it is stored, so each written line reads back as the same name and value.
 */
#include "core/settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "codec/sjis_bytes.h"
#include "core/zelerror.h"

namespace zel {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the first n bytes of a and b (both at least n long) with ASCII folding outside
// double-byte characters. A lead byte and its trail byte must match exactly.
bool FoldedEqual(std::string_view a, std::string_view b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // A lead byte takes two positions, and both must match exactly. So 83 41 and 83 61 differ
        // even though 0x41/0x61 alone would fold together. When the lead is the last of the n
        // bytes, its trail is not compared.
        if (Jconvert::IsSjisLead(static_cast<unsigned char>(a[i]))) {
            if (a[i] != b[i]) return false;
            if (++i < n && a[i] != b[i]) return false;
            continue;
        }
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

std::string OsError(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// text with CR and LF spelled out, for a message that names a refused name.
std::string Visible(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::optional<std::string_view> LineName(std::string_view line) {
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return line.substr(0, eq);
}

std::string_view LineValue(std::string_view line) {
    auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

bool NamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldedEqual(a, b, a.size());
}

bool NameStartsWith(std::string_view name, std::string_view prefix) {
    // A prefix that ends inside a double-byte character of name cannot match: FoldedEqual
    // compares the trail byte only when the prefix holds it too.
    if (name.size() < prefix.size()) return false;
    if (!FoldedEqual(name, prefix, prefix.size())) return false;
    // The last byte of prefix must not be a lead byte whose trail lies beyond the prefix.
    std::size_t i = 0;
    // This steps through prefix one character at a time. For "Pop", i goes 1, 2, 3 and equals the
    // size, so it matches. For a prefix that is the lone byte 0x83, i jumps to 2, which is not 1,
    // so it is refused.
    while (i < prefix.size())
        i += Jconvert::IsSjisLead(static_cast<unsigned char>(prefix[i])) ? 2 : 1;
    return i == prefix.size();
}

Settings Settings::FromText(std::string_view text) {
    Settings s;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        s.lines_.emplace_back(text.substr(start, i - start));
        // A CR LF counts as one break. Skipping the LF makes "a\r\nb" two lines, with no empty
        // line between them.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Trailing text with no break becomes the last line. "a\n" gives only "a", "a\n\n" gives "a"
    // and "", and empty text gives no lines.
    if (start < text.size()) s.lines_.emplace_back(text.substr(start));
    return s;
}

std::string Settings::ToText() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

Settings Settings::ReadFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ZelError(OsError("cannot read", path, errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried, not reported.
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw ZelError(OsError("cannot read", path, err));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return FromText(text);
}

void Settings::WriteFile(const std::string& path) const {
    const std::string text = ToText();
    // mkstemp fills in the X's to make a unique name. The temporary sits beside path, so the final
    // rename stays within one file system.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) throw ZelError(OsError("cannot write", path, errno));
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw ZelError(OsError("cannot write", path, err));
    };
    // Keep the permissions of the file being replaced; a new file is readable by its owner.
    struct stat old {};
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // fail closes the descriptor, removes the temporary and throws, so the loop never
            // continues after an error.
            fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed to disk before the rename makes path point at it.
    if (::fsync(fd) != 0) fail(errno);
    // The descriptor is already released here, so fail (which closes again) is not used.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw ZelError(OsError("cannot write", path, err));
    }
    // rename swaps the new text in under path in one step. A failure leaves the old file and
    // removes the temporary.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw ZelError(OsError("cannot write", path, err));
    }
}

std::optional<std::size_t> Settings::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Lines without "=" have no name and never match. The scan stops at the first match, so
        // later duplicates are invisible.
        auto lineName = LineName(lines_[i]);
        if (lineName && NamesEqual(*lineName, name)) return i;
    }
    return std::nullopt;
}

std::string Settings::Get(std::string_view name) const {
    auto i = IndexOf(name);
    // A line "Name=" also gives "", just as an absent line does.
    return i ? std::string(LineValue(lines_[*i])) : std::string();
}

std::string MakeSettingLine(std::string_view name, std::string_view value) {
    // A name holding "=" would split elsewhere when read back. For example, name "a=b" with value
    // "c" reads as name "a" with value "b=c".
    if (name.find('=') != std::string_view::npos || HasLineBreak(name))
        throw ZelError("zel.ini: the setting name '" + Visible(name) +
                       "' cannot hold '=' or a line break");
    // The value itself is not repeated: it may be a password or a whole signature.
    if (HasLineBreak(value))
        throw ZelError("zel.ini: the value of " + std::string(name) +
                       " cannot hold a line break (CR or LF); each setting is one line");
    return std::string(name) + "=" + std::string(value);
}

void Settings::Set(std::string_view name, std::string_view value) {
    if (value.empty()) {
        // Nothing is written, but a name that could never have been written is still wrong.
        MakeSettingLine(name, value);
        auto i = IndexOf(name);
        // Only the first matching line goes. A duplicate further down then becomes the one that
        // counts.
        if (i) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*i));
        return;
    }
    // The check runs before lines_ is touched, so a throw leaves every line as it was.
    std::string line = MakeSettingLine(name, value);
    auto i = IndexOf(name);
    // The whole line is rewritten with the name spelled as passed. An existing "pop0=x" set
    // through "Pop0" becomes "Pop0=...".
    if (i)
        lines_[*i] = std::move(line);
    else
        lines_.push_back(std::move(line));
}

int ParseSettingInt(std::string_view key, std::string_view value) {
    // Optional sign, then decimal digits only; within int.
    std::string_view number = value;
    std::size_t first = 0;
    // A leading "+" is dropped because from_chars does not accept it. A "-" is kept for
    // from_chars, and first skips it in the digit check.
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    else if (!number.empty() && number.front() == '-')
        first = 1;
    // "", "+" and "-" have no digits and are refused. "+12" becomes "12" and gives 12.
    bool digits = number.size() > first;
    for (std::size_t i = first; i < number.size(); ++i)
        digits = digits && number[i] >= '0' && number[i] <= '9';
    int result = 0;
    if (digits) {
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), result);
        // A value such as "99999999999" is all digits, but from_chars reports it out of range, so
        // it is refused.
        digits = ec == std::errc() && end == number.data() + number.size();
    }
    if (!digits)
        throw ZelError("zel.ini: the value of " + std::string(key) + ", '" + std::string(value) +
                       "', is not a whole number");
    return result;
}

std::optional<int> Settings::GetInt(std::string_view name) const {
    std::string value = Get(name);
    // Absent and empty both mean "not set", not an error.
    if (value.empty()) return std::nullopt;
    return ParseSettingInt(name, value);
}

void Settings::SetInt(std::string_view name, int value) { Set(name, std::to_string(value)); }

// Only the exact text "1" is on. "true", " 1" and "01" are off.
bool Settings::GetSwitch(std::string_view name) const { return Get(name) == "1"; }

// Off is written as "0", not as an empty value, so the line is kept rather than deleted.
void Settings::SetSwitch(std::string_view name, bool on) { Set(name, on ? "1" : "0"); }

std::optional<FontSpec> Settings::GetFont(std::string_view name) const {
    std::string value = Get(name);
    // An empty value means no font, so ParseFontString is reached only for present text.
    if (value.empty()) return std::nullopt;
    return ParseFontString(value, name);
}

void Settings::SetFont(std::string_view name, const FontSpec& font) {
    Set(name, FormatFontString(font));
}

}  // namespace zel
