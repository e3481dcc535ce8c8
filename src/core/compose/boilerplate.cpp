/*
 * Reads and writes boilerplate texts, one per KeyAlt setting line with its pieces joined by "|",
 * reads the Sign family of signature lines, and appends a signature to a body. Items come from a
 * scan of all setting lines, while one letter's lines and text come from Settings::Get on that
 * letter's key, split at "|".
 */
#include "core/compose/boilerplate.h"

#include "core/settings/families.h"
#include "core/settings/settings_keys.h"
#include "core/settings/split_bar.h"

namespace zel {

namespace {

bool IsKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::vector<BoilerplateItem> BoilerplateItems(const Settings& s) {
    std::vector<BoilerplateItem> items;
    const std::size_t prefix = keys::KeyAlt.size();
    for (const std::string& line : s.Lines()) {
        const auto name = LineName(line);
        if (!name || !NameStartsWith(*name, keys::KeyAlt)) continue;
        // The name must be exactly the KeyAlt prefix plus one ASCII letter or digit: "KeyAltb"
        // gives letter 'B', while "KeyAltAB" or a bare "KeyAlt" is passed over.
        if (name->size() != prefix + 1 || !IsKeyCharacter(name->back())) continue;
        const std::string_view value = LineValue(line);
        items.push_back({Upper(name->back()), std::string(value.substr(0, value.find('|')))});
    }
    return items;
}

std::vector<std::string> BoilerplateLines(const Settings& s, char letter) {
    const std::string value = s.Get(keys::KeyAltKey(letter));
    if (value.empty()) return {};
    return SplitBar(value, '|');
}

std::string BoilerplateText(const Settings& s, char letter) {
    std::string text;
    const std::vector<std::string> lines = BoilerplateLines(s, letter);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

void SetBoilerplate(Settings& s, char letter, const std::vector<std::string>& lines) {
    s.Set(keys::KeyAltKey(letter), JoinBar(lines, '|'));
}

std::vector<std::string> SignatureLines(const Settings& s) { return FamilyValues(s, keys::Sign); }

std::string AppendSignature(std::string_view body, const std::vector<std::string>& lines) {
    std::string out(body);
    if (lines.empty()) return out;
    // A body already ending in CR or LF gets no extra break: "Hi" with lines "--" and "me" gives
    // "Hi\r\n--\r\nme".
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += "\r\n";
        out += lines[i];
    }
    return out;
}

}  // namespace zel
