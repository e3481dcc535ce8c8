/*
 * Reads and rewrites groups of numbered setting lines that share a name prefix, such as the Pop
 * and DelFilter lines. ByNumber walks consecutive numbers from a starting number. FamilyValues,
 * PopLines and ReplaceFamily scan the lines in file order instead.
 */
#include "core/settings/families.h"

#include <algorithm>

#include "core/settings/settings_keys.h"

namespace zel {

namespace {

// Values of prefix + first, prefix + (first + 1), ... up to the first empty value.
std::vector<std::string> ByNumber(const Settings& settings, std::string_view prefix, int first) {
    std::vector<std::string> values;
    // Stops at the first empty value: with Pop0, Pop1 and Pop3 set, only Pop0 and Pop1 are
    // returned.
    for (int n = first;; ++n) {
        std::string value = settings.Get(std::string(prefix) + std::to_string(n));
        if (value.empty()) return values;
        values.push_back(std::move(value));
    }
}

bool InFamily(std::string_view line, std::string_view prefix) {
    auto name = LineName(line);
    return name && NameStartsWith(*name, prefix);
}

}  // namespace

std::vector<std::string> PopRecordsByNumber(const Settings& settings) {
    return ByNumber(settings, keys::Pop, 0);
}

std::vector<SettingLine> PopLines(const Settings& settings) {
    std::vector<SettingLine> lines;
    for (const std::string& line : settings.Lines()) {
        auto name = LineName(line);
        // Matched with starts_with exactly as written, unlike InFamily, which uses NameStartsWith.
        if (name && name->starts_with(keys::Pop))
            lines.push_back({std::string(*name), std::string(LineValue(line))});
    }
    return lines;
}

std::vector<std::string> FamilyValues(const Settings& settings, std::string_view prefix) {
    std::vector<std::string> values;
    for (const std::string& line : settings.Lines())
        if (InFamily(line, prefix)) values.emplace_back(LineValue(line));
    return values;
}

void ReplaceFamily(Settings& settings, std::string_view prefix,
                   const std::vector<std::string>& values) {
    // Every new line is checked before any old one goes, so a refused value changes nothing.
    std::vector<std::string> added;
    // The new lines are numbered from 0 in the order given, whatever numbers the old lines had;
    // MakeSettingLine is where a value is refused.
    for (std::size_t n = 0; n < values.size(); ++n)
        added.push_back(MakeSettingLine(std::string(prefix) + std::to_string(n), values[n]));
    auto& lines = settings.Lines();
    std::erase_if(lines, [&](const std::string& line) { return InFamily(line, prefix); });
    // The new lines go to the end of the file, not where the old family stood.
    lines.insert(lines.end(), added.begin(), added.end());
}

std::vector<std::string> DelFilters(const Settings& settings) {
    // DelFilter numbering starts at 1, while Pop numbering starts at 0.
    return ByNumber(settings, keys::DelFilter, 1);
}

}  // namespace zel
