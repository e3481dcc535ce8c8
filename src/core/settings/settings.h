#pragma once
// Settings: the whole zel.ini as an ordered list of lines, and the rules of its format.
//
// File format: Shift_JIS text, one entry per line, "name=value". The name is everything
// before the first "=", the value everything after it (it may contain "=" itself). Lines are
// written with CR LF; LF, CR and CR LF are all accepted when read. There are no sections and
// no comments: every line is kept in file order and written back unchanged, including lines
// without "=" (they have no name) and lines nothing reads.
//
// Names are compared with ASCII case folding only: "pop0" and "Pop0" are the same name, but
// the trail byte of a double-byte character is never folded ("ア" 83 41 and "ヂ" 83 61 stay
// different). When several lines carry the same name, the first one counts for reading and
// writing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/font_string.h"

namespace zel {

class Settings {
  public:
    Settings() = default;

    // Cuts text into lines at CR LF, LF or CR. A line break at the very end does not start
    // another line.
    static Settings FromText(std::string_view text);
    // All lines, each followed by CR LF.
    std::string ToText() const;

    // Reads the file at path. Throws ZelError with the OS message when it cannot be read.
    static Settings ReadFile(const std::string& path);
    // Replaces the file at path with ToText(). The text goes to a temporary file in the same
    // folder first and is renamed over the old file only when completely written, so a failed
    // write leaves the old file intact. Throws ZelError with the OS message on failure.
    void WriteFile(const std::string& path) const;

    const std::vector<std::string>& Lines() const { return lines_; }
    std::vector<std::string>& Lines() { return lines_; }

    // Value of the first line named name; "" when there is none.
    std::string Get(std::string_view name) const;
    // value non-empty: replaces the whole first line named name by name + "=" + value (the
    // name spelled as given here), or appends that line at the end when there is none.
    // value empty: deletes the first line named name.
    // Throws ZelError, leaving the lines as they were, when value holds CR or LF or name
    // holds "=", CR or LF: such a line would not read back as the same setting.
    void Set(std::string_view name, std::string_view value);
    // Index of the first line named name, or nullopt.
    std::optional<std::size_t> IndexOf(std::string_view name) const;

    // Integer keys: decimal, optional leading "-" or "+", no separators, within int.
    // nullopt when the key has no line or an empty value; a present value that is not a
    // whole number throws ZelError naming the key and the value (the conversion error).
    std::optional<int> GetInt(std::string_view name) const;
    void SetInt(std::string_view name, int value);

    // Switches: "1" is on; any other value, absence included, is off. Written as "1"/"0".
    bool GetSwitch(std::string_view name) const;
    void SetSwitch(std::string_view name, bool on);

    // Font strings (see font_string.h): nullopt when absent; a malformed string throws the
    // conversion error naming the key.
    std::optional<FontSpec> GetFont(std::string_view name) const;
    void SetFont(std::string_view name, const FontSpec& font);

  private:
    std::vector<std::string> lines_;
};

// name + "=" + value, after the checks of Settings::Set (throws ZelError the same way).
std::string MakeSettingLine(std::string_view name, std::string_view value);

// The name part of a line (before the first "="), or nullopt for a line without "=".
std::optional<std::string_view> LineName(std::string_view line);
// The value part of a line (after the first "="); "" for a line without "=".
std::string_view LineValue(std::string_view line);

// Name comparison with ASCII case folding that never folds a Shift_JIS trail byte.
bool NamesEqual(std::string_view a, std::string_view b);
// True when name begins with prefix under the same folding.
bool NameStartsWith(std::string_view name, std::string_view prefix);

// Parses a whole number as GetInt does; throws ZelError naming key and value otherwise.
int ParseSettingInt(std::string_view key, std::string_view value);

}  // namespace zel
