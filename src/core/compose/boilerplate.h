#pragma once
// Boilerplate texts and signature lines kept in the settings.
//
// KeyAlt<L>=text: one boilerplate text on the key Shift+Alt+L, its lines joined with "|".
// Sign<n>=line: one line of the signature, in file order.

#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"

namespace zel {

struct BoilerplateItem {
    char letter;          // the key: 'A'..'Z' or a digit
    std::string caption;  // the text up to its first "|" (the whole text without one)
};

// One item per "KeyAlt" line, in file order. The key is the character just before the
// line's "="; a line whose name is not "KeyAlt" followed by exactly one ASCII letter or digit
// (only a hand-edited file has one) is passed over. Lower-case letters are given upper-case,
// since setting names do not depend on case.
std::vector<BoilerplateItem> BoilerplateItems(const Settings& s);

// The text of letter's boilerplate as inserted into a body: its pieces joined with CR LF;
// "" when there is none.
std::string BoilerplateText(const Settings& s, char letter);

// The lines of letter's boilerplate for editing; none when the letter has no text.
std::vector<std::string> BoilerplateLines(const Settings& s, char letter);

// Stores lines joined with "|" as letter's boilerplate: the existing line is changed in
// place, a new one is appended at the end, and an empty text removes the line.
void SetBoilerplate(Settings& s, char letter, const std::vector<std::string>& lines);

// The value of every "Sign" line, in file order.
std::vector<std::string> SignatureLines(const Settings& s);

// body with each of lines appended as a new last line, lines separated by CR LF. A body that
// does not end with a line break gets one first; an empty body gets none.
std::string AppendSignature(std::string_view body, const std::vector<std::string>& lines);

}  // namespace zel
