#pragma once
// Readers and writers of the numbered key families.

#include <string>
#include <vector>

#include "core/settings/settings.h"

namespace zel {

struct SettingLine {
    std::string name;
    std::string value;
};

// Account records by number: Pop0, Pop1, ... up to the first number whose value is empty
// (names compared without regard to case, so the first-start "pop0" counts).
std::vector<std::string> PopRecordsByNumber(const Settings& settings);

// Every line whose name begins with "Pop" exactly as written (upper-case P), in file order:
// the accounts that receiving and the receive menu offer. Deliberately case-sensitive, so a
// "pop0" line is not taken until the account records are rewritten.
std::vector<SettingLine> PopLines(const Settings& settings);

// Values of every line whose name begins with prefix (without regard to case), in file
// order. For Div and Sign the numbers only keep names distinct.
std::vector<std::string> FamilyValues(const Settings& settings, std::string_view prefix);

// Deletes every line of the family and appends prefix + "0", prefix + "1", ... at the end,
// one per value. Empty values are kept as lines (an empty signature line is a line).
// A value with CR or LF throws ZelError (see Settings::Set) and leaves settings unchanged.
void ReplaceFamily(Settings& settings, std::string_view prefix,
                   const std::vector<std::string>& values);

// DelFilter1, DelFilter2, ... up to the first empty value.
std::vector<std::string> DelFilters(const Settings& settings);

}  // namespace zel
