#pragma once
// The address list's incremental filter: which entries of a folder stay listed while the user
// types a text. Nothing here touches the store.
//
// Texts are compared as Shift_JIS characters folded to one form: half-width katakana become
// full-width (with a following voiced or semi-voiced mark merged: ｶﾞ is ガ), hiragana become
// katakana, full-width ASCII letters, digits and signs become ASCII, and ASCII letters lower
// case. A byte is never matched inside a double-byte character (the trail byte 0x5C of 表 is
// no backslash).

#include <string>
#include <string_view>
#include <vector>

#include "core/address/address_book.h"

namespace zel {

// The folded form of a Shift_JIS text, one 16-bit unit per character.
std::u16string AddressMatchKey(std::string_view sjis);

// Sorts entries by reading in kana order, compared in the folded form (so ｻﾄｳ, さとう and
// サトウ are alike and stand where サトウ stands); entries of equal readings keep their order.
void SortByReading(std::vector<AddressEntry>& entries);

class AddressFilter {
  public:
    // typed: the filter field's text (Shift_JIS); empty lets every entry through.
    explicit AddressFilter(std::string_view typed = {});

    bool Empty() const noexcept { return key_.empty(); }
    // True when the entry's name, reading or e-mail address holds the typed text.
    bool Matches(const AddressEntry& entry) const;

  private:
    std::u16string key_;
};

}  // namespace zel
