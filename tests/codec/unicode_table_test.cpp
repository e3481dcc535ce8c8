// The Unicode -> Shift_JIS table against a published mapping: glibc's SHIFT_JISX0213
// (JIS X 0213:2004) for every code point of the BMP, with this program's deliberate
// departures listed below, and the number of mapped code points.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/charset.h"
#include "codec/ucs_sjis_table.h"

namespace {

using charset::SjisCode;
using charset::UcsToSjisCode;

constexpr const char* kDerivedAge = "/usr/share/unicode/DerivedAge.txt";

// Code points that Unicode encoded in version 3.2 or later (after JIS X 0213:2000).
std::vector<bool> LateCodePoints() {
    std::vector<bool> late(0x10000, false);
    std::ifstream in(kDerivedAge);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        unsigned first, last, major, minor;
        if (std::sscanf(line.c_str(), "%x..%x ; %u.%u", &first, &last, &major, &minor) != 4) {
            if (std::sscanf(line.c_str(), "%x ; %u.%u", &first, &major, &minor) != 3) continue;
            last = first;
        }
        if (major > 3 || (major == 3 && minor >= 2))
            for (unsigned u = first; u <= last && u < 0x10000; ++u) late[u] = true;
    }
    return late;
}

// glibc's mapping of one code point; 0 when it has none.
SjisCode Reference(iconv_t cd, char32_t u) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[4], out[8];
    std::memcpy(in, &u, 4);
    char *ip = in, *op = out;
    size_t il = 4, ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return 0;
    iconv(cd, nullptr, nullptr, &op, &ol);  // flushes a character held back for combining
    size_t n = static_cast<size_t>(op - out);
    if (n == 1) return static_cast<unsigned char>(out[0]);
    if (n == 2)
        return static_cast<SjisCode>(static_cast<unsigned char>(out[0]) << 8 |
                                     static_cast<unsigned char>(out[1]));
    return 0;
}

// Where this table departs from the published 2004 mapping on purpose (the generator's
// override table, plus the differences of the 2000 edition it is built from).
const std::map<char32_t, SjisCode>& Departures() {
    static const std::map<char32_t, SjisCode> m = {
        // Windows Japanese code page choices.
        {0x0080, 0x80},
        {0x00B5, 0x83CA},
        {0x2211, 0x83B0},
        {0x2225, 0x8161},
        {0xFF0D, 0x817C},
        {0xFF3C, 0x815F},
        {0xFF5E, 0x8160},
        {0xFFE0, 0x8191},
        {0xFFE1, 0x8192},
        {0xFFE2, 0x81CA},
        {0xF8F0, 0xA0},
        {0xF8F1, 0xFD},
        {0xF8F2, 0xFE},
        {0xF8F3, 0xFF},
        {0x2016, 0},
        {0x203E, 0},
        {0x2212, 0},
        {0x301C, 0},
        {0xFF02, 0},
        {0xFF07, 0},
        {0x69EA, 0},
        {0x9B2D, 0},
        // JIS X 0213:2000 against 2004: 1-1-29 and 1-94-90, and the 2004 kanji.
        {0x2014, 0},
        {0x2015, 0x815C},
        {0x9B1C, 0},
        {0x9B1D, 0xFC5A},
        {0x4FF1, 0},
        {0x525D, 0},
        {0x541E, 0},
        {0x5653, 0},
        {0x59F8, 0},
        {0x5C5B, 0},
        {0x5E77, 0},
        {0x7626, 0},
        {0x7E6B, 0},
    };
    return m;
}

TEST(UcsToSjisTable, HoldsExactly10928CodePoints) {
    std::size_t mapped = 0;
    for (char32_t u = 0; u < 0x10000; ++u) mapped += UcsToSjisCode(u) != 0;
    EXPECT_EQ(mapped, 10928u);
    EXPECT_EQ(charset::tables::kUcsToSjisMapped, 10928u);
    EXPECT_EQ(UcsToSjisCode(0x10000 + 0x3042), 0);
    EXPECT_EQ(UcsToSjisCode(0), 0);
}

TEST(UcsToSjisTable, MatchesPublishedMappingExceptDeliberately) {
    std::vector<bool> late = LateCodePoints();
    ASSERT_TRUE(late[0x2047]) << "cannot read " << kDerivedAge;
    iconv_t cd = iconv_open("SHIFT_JISX0213", "UTF-32LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc has no SHIFT_JISX0213";
    std::size_t mismatches = 0;
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        SjisCode expected;
        if (u < 0x80) {
            expected = static_cast<SjisCode>(u);  // ASCII stays ASCII (0x5C and 0x7E included)
        } else if (auto it = Departures().find(u); it != Departures().end()) {
            expected = it->second;
        } else if (late[u]) {
            expected = 0;
        } else {
            expected = Reference(cd, u);
        }
        if (UcsToSjisCode(u) != expected && ++mismatches <= 20) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(u) << ": table 0x"
                          << UcsToSjisCode(u) << ", expected 0x" << expected;
        }
    }
    iconv_close(cd);
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
