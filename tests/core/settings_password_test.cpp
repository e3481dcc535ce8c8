// The scrambled password form that older settings files hold.

#include <gtest/gtest.h>

#include "core/settings/password.h"

namespace zel {
namespace {

TEST(ScrambledPassword, RoundTripsEveryByteUnderEveryKey) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (int k = 0; k < 256; ++k) {
        const char key = static_cast<char>(k);
        const std::string stored = ScramblePassword(all, key);
        for (char c : stored)  // printable ASCII only: safe in a settings line
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                << "key " << k;
        ASSERT_EQ(DescramblePassword(stored, key), all) << "key " << k;
    }
}

struct Vector {
    const char* label;
    std::string password;
    char key;
    std::string stored;
};

class ScrambledVectors : public testing::TestWithParam<Vector> {};

TEST_P(ScrambledVectors, Both) {
    EXPECT_EQ(ScramblePassword(GetParam().password, GetParam().key), GetParam().stored);
    EXPECT_EQ(DescramblePassword(GetParam().stored, GetParam().key), GetParam().password);
}

// Worked by hand from PasswordTable:
//  "ab", key "z" (index 122): 0x61 ^ T[122]=0x29 = 0x48, + 2 = 0x4A "J" (one character);
//  0x62 ^ T[123]=0xB3 = 0xD1, + 2 = 0xD3 = 211 = 13 * 16 + 3, not a letter or digit:
//  "a", chr(65 + 13) "N", chr(115 - 3) "p".
//  "pw1", key 0x84: top bit cleared, index 4.
//  Two zero bytes, key 0x7F: index 127 then wraps to 0; 0 ^ T[0]=0xFE, + 2 = 0x100 kept to
//  8 bits = 0 -> "aAs".
INSTANTIATE_TEST_SUITE_P(
    Fixed, ScrambledVectors,
    testing::Values(Vector{"OneAndThreeCharacterForms", "ab", 'z', "JaNp"},
                    Vector{"TopBitOfKeyCleared", "pw1", '\x84', "aCfaLhh"},
                    Vector{"IndexWrapsAndLIsKeptTo8Bits", std::string(2, '\0'), '\x7F', "aOgaAs"},
                    Vector{"Empty", "", 'z', ""}),
    [](const testing::TestParamInfo<Vector>& info) { return info.param.label; });

// An "a" without two characters after it stands for itself (L = 0x61).
TEST(ScrambledPassword, TrailingAIsTakenLiterally) {
    EXPECT_EQ(DescramblePassword("a", '\0'), std::string(1, static_cast<char>((0x61 - 2) ^ 0xFE)));
    EXPECT_EQ(DescramblePassword("Ja", 'z').substr(0, 1), "a");
    EXPECT_EQ(DescramblePassword("Ja", 'z').size(), 2u);
}

TEST(ScrambledPassword, KeyIsFirstByteOfName) {
    EXPECT_EQ(PasswordKey("zel"), 'z');
    EXPECT_EQ(PasswordKey(""), '\0');
}

}  // namespace
}  // namespace zel
