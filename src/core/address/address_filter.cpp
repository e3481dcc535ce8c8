/*
 * Builds folded match keys from Shift_JIS text, then uses them to sort entries by reading and to
 * filter them. AddressMatchKey turns each character into one 16-bit unit. ASCII is folded
 * directly, while half-width kana and double-byte characters go through their JIS code and
 * FoldJis. SortByReading orders entries by the key of the Kana field. AddressFilter keeps the key
 * of the typed text and looks for it as a substring of the keys of three fields.
 */
#include "core/address/address_filter.h"

#include <algorithm>
#include <utility>

#include "codec/hankaku_kana.h"
#include "codec/sjis.h"
#include "codec/sjis_bytes.h"

namespace zel {

namespace {

// JIS X 0208 row 1 signs that have an ASCII twin, and the twin.
struct SignPair {
    char16_t jis;
    char ascii;
};
constexpr SignPair kSigns[] = {
    {0x2121, ' '}, {0x2124, ','}, {0x2125, '.'},  {0x2127, ':'}, {0x2128, ';'}, {0x2129, '?'},
    {0x212A, '!'}, {0x212E, '`'}, {0x2130, '^'},  {0x2132, '_'}, {0x213F, '/'}, {0x2140, '\\'},
    {0x2141, '~'}, {0x2143, '|'}, {0x2146, '\''}, {0x2149, '"'}, {0x214A, '('}, {0x214B, ')'},
    {0x214E, '['}, {0x214F, ']'}, {0x2150, '{'},  {0x2151, '}'}, {0x215C, '+'}, {0x215D, '-'},
    {0x2161, '='}, {0x2163, '<'}, {0x2164, '>'},  {0x2170, '$'}, {0x2173, '%'}, {0x2174, '#'},
    {0x2175, '&'}, {0x2176, '*'}, {0x2177, '@'},
};

char16_t FoldAscii(unsigned char b) {
    return b >= 'A' && b <= 'Z' ? static_cast<char16_t>(b - 'A' + 'a') : static_cast<char16_t>(b);
}

// A JIS X 0208 code in its folded form.
char16_t FoldJis(char16_t code) {
    // Both letter ranges map onto 'a'-'z', so the two cases of full-width letters fold together
    // with ASCII.
    if (code >= 0x2330 && code <= 0x2339) return static_cast<char16_t>('0' + (code - 0x2330));
    if (code >= 0x2341 && code <= 0x235A) return static_cast<char16_t>('a' + (code - 0x2341));
    if (code >= 0x2361 && code <= 0x237A) return static_cast<char16_t>('a' + (code - 0x2361));
    // Adding 0x100 moves a code into row 0x25; for example, 0x2422 becomes 0x2522.
    if (code >= 0x2421 && code <= 0x2473) return static_cast<char16_t>(code + 0x100);  // ひらがな
    // Only row 0x21 is searched against kSigns; a code with no twin there comes back unchanged.
    if ((code >> 8) == 0x21)
        for (const SignPair& s : kSigns)
            if (s.jis == code) return static_cast<char16_t>(s.ascii);
    return code;
}

}  // namespace

std::u16string AddressMatchKey(std::string_view sjis) {
    std::u16string key;
    key.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size();) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        if (b < 0x80) {
            // 'A' gives 'a', the same unit a full-width A folds to.
            key += FoldAscii(b);
            ++i;
        } else if (codec::hankaku_kana::IsKana(b)) {
            // The call advances i itself, past the kana and any merged mark, since this branch
            // does not move i.
            const auto jis = Jconvert::sjiskana2jis83(sjis, i);
            key += FoldJis(static_cast<char16_t>(jis[0] << 8 | jis[1]));
        } else if (Jconvert::IsSjisLead(b) && i + 1 < sjis.size() &&
                   Jconvert::IsSjisTrail(static_cast<unsigned char>(sjis[i + 1]))) {
            const auto jis = Jconvert::ToJis(b, static_cast<unsigned char>(sjis[i + 1]));
            key += FoldJis(static_cast<char16_t>(jis[0] << 8 | jis[1]));
            i += 2;
        } else {
            // A byte that is no character of its own: kept apart from every character.
            key += static_cast<char16_t>(0xFF00 | b);
            ++i;
        }
    }
    return key;
}

void SortByReading(std::vector<AddressEntry>& entries) {
    // Each key once; the JIS order of full-width katakana is the kana order.
    std::vector<std::pair<std::u16string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(AddressMatchKey(entries[i].Get(AddressField::Kana)), i);
    // stable_sort keeps equal readings in fetched order. Comparing u16strings unit by unit makes
    // JIS order the kana order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AddressEntry> sorted;
    sorted.reserve(entries.size());
    // Entries are moved out by original index; the old vector, left moved-from, is then replaced.
    for (const auto& [key, index] : keys) sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

AddressFilter::AddressFilter(std::string_view typed) : key_(AddressMatchKey(typed)) {}

bool AddressFilter::Matches(const AddressEntry& entry) const {
    // An empty key matches every entry.
    if (key_.empty()) return true;
    for (AddressField f : {AddressField::Name, AddressField::Kana, AddressField::Email})
        if (AddressMatchKey(entry.Get(f)).find(key_) != std::u16string::npos) return true;
    return false;
}

}  // namespace zel
