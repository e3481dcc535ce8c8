/*
 * Converts a FontSpec to and from its six-field "|" text. Both functions use the same field order,
 * so a formatted string parses back field for field. Each numeric field goes through
 * ParseSettingInt, so it follows the same whole-number rules and error message as any integer
 * setting.
 */
#include "core/settings/font_string.h"

#include "core/settings/settings.h"
#include "core/settings/split_bar.h"
#include "core/zelerror.h"

namespace zel {

std::string FormatFontString(const FontSpec& font) {
    return std::to_string(font.charset) + "|" + std::to_string(font.color) + "|" +
           std::to_string(font.height) + "|" + font.name + "|" + std::to_string(font.size) + "|" +
           std::to_string(font.background);
}

FontSpec ParseFontString(std::string_view text, std::string_view key) {
    // The label names the setting in every error message. With no key, messages say "font string"
    // instead.
    const std::string label = key.empty() ? std::string("font string") : std::string(key);
    std::vector<std::string> f = SplitBar(text, '|');
    // Fewer than six pieces cannot fill every field. Extra pieces are accepted and never read.
    if (f.size() < 6)
        throw ZelError("zel.ini: the value of " + label + ", '" + std::string(text) +
                       "', is not a font string of six fields");
    FontSpec font;
    font.charset = ParseSettingInt(label, f[0]);
    font.color = ParseSettingInt(label, f[1]);
    font.height = ParseSettingInt(label, f[2]);
    font.name = f[3];
    font.size = ParseSettingInt(label, f[4]);
    font.background = ParseSettingInt(label, f[5]);
    return font;
}

}  // namespace zel
