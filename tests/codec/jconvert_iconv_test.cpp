// Differential tests against the C library's iconv over every character of JIS X 0208.
// The one documented difference: this program leaves double-byte mode with ESC ( J (JIS X
// 0201 Roman) where iconv writes ESC ( B (ASCII).

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/jconvert.h"

namespace {

using namespace Jconvert;

// bytes converted by iconv, or nothing when iconv refuses them.
std::optional<std::string> Iconv(const char* from, const char* to, const std::string& bytes) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    if (r != static_cast<std::size_t>(-1)) r = iconv(cd, nullptr, nullptr, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// "" when a and b are equal, else where they first differ with a few bytes of each.
std::string Mismatch(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
    const std::size_t from = p > 8 ? p - 8 : 0;
    return "at byte " + std::to_string(p) + ": iconv \"" +
           testing::PrintToString(a.substr(from, 16)) + "\" jconvert \"" +
           testing::PrintToString(b.substr(from, 16)) + "\"";
}

class IconvDifferential : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The EUC-JP form of every cell iconv knows as a JIS X 0208 character, with ASCII
        // between characters and a line break every 40 characters.
        int count = 0;
        for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
            for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
                const std::string euc{static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
                if (!Iconv("EUC-JP", "UTF-8", euc)) continue;
                euc_ += euc;
                ++count;
                if (count % 10 == 0) euc_ += "ab";
                if (count % 40 == 0) euc_ += "\n";
            }
        }
        count_ = count;
    }
    static std::string euc_;
    static int count_;
};

std::string IconvDifferential::euc_;
int IconvDifferential::count_ = 0;

TEST_F(IconvDifferential, CoversEveryJisX0208Character) { EXPECT_EQ(count_, 6879); }

TEST_F(IconvDifferential, EucToSjis) {
    const auto expected = Iconv("EUC-JP", "SHIFT_JIS", euc_);
    ASSERT_TRUE(expected);
    EXPECT_EQ(Mismatch(*expected, euc2sjis(euc_)), "");
}

TEST_F(IconvDifferential, SjisToEuc) {
    const auto sjis = Iconv("EUC-JP", "SHIFT_JIS", euc_);
    ASSERT_TRUE(sjis);
    const auto expected = Iconv("SHIFT_JIS", "EUC-JP", *sjis);
    ASSERT_TRUE(expected);
    EXPECT_EQ(Mismatch(*expected, sjis2euc(*sjis)), "");
}

TEST_F(IconvDifferential, SjisToIso2022Jp) {
    const auto sjis = Iconv("EUC-JP", "SHIFT_JIS", euc_);
    ASSERT_TRUE(sjis);
    auto expected = Iconv("SHIFT_JIS", "ISO-2022-JP", *sjis);
    ASSERT_TRUE(expected);
    ReplaceAll(*expected, "\x1B(B", "\x1B(J");
    EXPECT_EQ(Mismatch(*expected, sjis2jis83(*sjis)), "");
    EXPECT_EQ(Mismatch(*expected, euc2jis83(euc_)), "");
}

TEST_F(IconvDifferential, Iso2022JpToSjisAndEuc) {
    const auto jis = Iconv("EUC-JP", "ISO-2022-JP", euc_);
    ASSERT_TRUE(jis);
    EXPECT_EQ(Mismatch(*Iconv("ISO-2022-JP", "SHIFT_JIS", *jis), jis2sjis(*jis)), "");
    EXPECT_EQ(Mismatch(euc_, jis2euc(*jis)), "");
}

}  // namespace
