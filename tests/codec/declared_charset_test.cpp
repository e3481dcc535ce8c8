// Text converted by its declared charset: the charsets read through iconv, the Japanese ones
// and the plainly wrong labels that go by detection, and the Latin texts that must not be
// taken for Japanese.

#include <gtest/gtest.h>

#include <string>

#include "codec/cp932.h"
#include "codec/declared_charset.h"

namespace {

// Builds expected bytes by encoding through cp932::FromUtf16, so a case names the characters it
// wants rather than their bytes; the expectations therefore share that encoder's choices, such as
// "?" for a character with no code page 932 form.
std::string Sjis(std::u16string_view text) { return cp932::FromUtf16(text); }

// One conversion: input is converted in place under label and must then equal expected byte for
// byte. name becomes the gtest case name, so it must be unique and use only letters, digits and
// underscores.
struct LabelCase {
    const char* name;
    const char* label;
    std::string input;
    std::string expected;
};

// gtest prints a parameter through this overload in failure messages, so a failing case shows its
// name instead of raw input bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class ConvertLabelledTest : public ::testing::TestWithParam<LabelCase> {};

// Comparing the whole string catches a text cut at a NUL, or a partial last character that is
// dropped or turned into "?", as well as wrong characters.
TEST_P(ConvertLabelledTest, Converts) {
    std::string text = GetParam().input;
    charset::ConvertLabelledToSjis(text, GetParam().label);
    EXPECT_EQ(text, GetParam().expected);
}

using S = std::string;

// "日本語のテスト" in the Japanese codes.
const S kSjis = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x58\x83\x67";
const S kEuc = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xB9\xA5\xC8";
// Between ESC $ B and ESC ( B the characters are written with 7-bit bytes, so no byte here is
// above 0x7F; us_ascii_holding_jis still expects Japanese, which the escapes alone must reveal.
const S kJis = "\x1B$BF|K\\8l$N%F%9%H\x1B(B";
const S kUtf8 =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
// kSjis, kEuc, kJis and kUtf8 all hold this text; the cases give them under right, wrong and
// missing labels, and each must come out as Sjis(kJapanese).
const std::u16string_view kJapanese = u"日本語のテスト";

// Two cases mark where detection stops. In latin1_holding_one_kanji_is_latin, the single pair 0x93
// 0xFA under iso-8859-1 stays Latin: 0x93 is read as windows-1252 and gives a left quote, and ú
// loses its accent to become "u". In latin1_holding_sjis_kanji, three such pairs come out as
// Japanese. In utf8_cut_off, a final sequence cut short becomes one "?" after the decoded text.
INSTANTIATE_TEST_SUITE_P(
    ByLabel, ConvertLabelledTest,
    ::testing::Values(
        // Single-byte charsets. A Latin letter with marks becomes its base letter, a character
        // code page 932 lacks "?".
        LabelCase{"latin1_accents", "iso-8859-1", "Caf\xE9 cr\xE8me", "Cafe creme"},
        LabelCase{"latin1_sharp_s", "ISO-8859-1", "Gr\xFC\xDF" "e", "Gru?e"},
        LabelCase{"latin1_is_read_as_windows_1252", "iso-8859-1", "\x93Hi\x94", Sjis(u"“Hi”")},
        LabelCase{"latin9_euro", "iso-8859-15", "10 \xA4", "10 ?"},
        LabelCase{"windows_1252_punctuation", "windows-1252", "\x93Hi\x94 \x96 \x85",
                  Sjis(u"“Hi” ? …")},
        LabelCase{"windows_1252_undefined_byte", "windows-1252", "a\x81" "b", "a?b"},
        LabelCase{"us_ascii_plain", "us-ascii", "plain text\r\n", "plain text\r\n"},
        LabelCase{"koi8_r_cyrillic", "koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", Sjis(u"Привет")},
        LabelCase{"latin2", "iso-8859-2", "\xB9" "a", "sa"},  // š
        // Chinese and Korean: what code page 932 holds is kept.
        LabelCase{"gb2312_shared_hanzi", "gb2312", "\xD6\xD0\xCE\xC4", Sjis(u"中文")},
        LabelCase{"gb2312_simplified_only", "GB2312", "\xBA\xBA\xD3\xEF", "??"},
        LabelCase{"gbk_beyond_gb2312", "gb2312", "\x81\x40", "?"},  // 丂, GBK only
        LabelCase{"gbk", "GBK", "\xD6\xD0\xCE\xC4", Sjis(u"中文")},
        LabelCase{"gb18030", "gb18030", "\xD6\xD0\xCE\xC4", Sjis(u"中文")},
        LabelCase{"big5", "big5", "\xA4\xA4\xA4\xE5\xC1\x63\xC5\xE9", Sjis(u"中文繁體")},
        LabelCase{"euc_kr_hangul_and_hanja", "euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE \xF9\xDB\xCF\xD0",
                  Sjis(u"??? 韓國")},
        LabelCase{"ks_c_5601", "ks_c_5601-1987", "\xF9\xDB\xCF\xD0", Sjis(u"韓國")},
        // Unicode forms.
        LabelCase{"utf8_latin", "utf-8", "Caf\xC3\xA9", "Cafe"},
        LabelCase{"utf8_japanese", "UTF-8", kUtf8, Sjis(kJapanese)},
        LabelCase{"utf8_bom_dropped", "utf8", "\xEF\xBB\xBFok", "ok"},
        LabelCase{"utf8_beyond_bmp", "utf-8", "a\xF0\x9F\x98\x80" "b", "a?b"},
        LabelCase{"utf16_big_endian_without_bom", "utf-16", S("\x65\xE5\x67\x2C\x8A\x9E", 6),
                  Sjis(u"日本語")},
        LabelCase{"utf16_big_endian_bom", "utf-16", S("\xFE\xFF\x65\xE5\x00\x0D\x00\x0A", 8),
                  Sjis(u"日\r\n")},
        LabelCase{"utf16_little_endian_bom", "UTF-16", S("\xFF\xFE\xE5\x65\x2C\x67", 6),
                  Sjis(u"日本")},
        LabelCase{"utf16be", "utf-16be", S("\xFE\xFF\x00" "A\x8A\x9E", 6), Sjis(u"A語")},
        LabelCase{"utf16le", "utf-16le", S("A\x00\x9E\x8A", 4), Sjis(u"A語")},
        LabelCase{"utf16_surrogate_pair", "utf-16be", S("\xD8\x3D\xDE\x00\x00" "a", 6), "?a"},
        LabelCase{"utf7", "utf-7", "+ZeVnLIqe-", Sjis(u"日本語")},
        LabelCase{"utf7_mixed", "UTF-7", "A+ZeU-b", Sjis(u"A日b")},
        // The text ends at its first NUL character.
        LabelCase{"nul_single_byte", "iso-8859-1", S("ab\0cd", 5), "ab"},
        LabelCase{"nul_utf16", "utf-16be", S("\x00" "a\x00\x00\x00" "b", 6), "a"},
        LabelCase{"nul_before_invalid_bytes", "utf-8", S("ok\0\xFF\xFE", 5), "ok"},
        // The Japanese charsets go by detection.
        LabelCase{"shift_jis", "Shift_JIS", kSjis, Sjis(kJapanese)},
        LabelCase{"cp932", "cp932", kSjis, Sjis(kJapanese)},
        LabelCase{"euc_jp", "euc-jp", kEuc, Sjis(kJapanese)},
        LabelCase{"iso_2022_jp", "ISO-2022-JP", kJis, Sjis(kJapanese)},
        LabelCase{"no_label", "", kEuc, Sjis(kJapanese)},
        // Plainly wrong labels: detection.
        LabelCase{"latin1_holding_sjis", "iso-8859-1", kSjis, Sjis(kJapanese)},
        LabelCase{"latin1_holding_sjis_kana", "iso-8859-1", "\x83\x65\x83\x58\x83\x67",
                  Sjis(u"テスト")},
        LabelCase{"latin1_holding_sjis_kanji", "iso-8859-1", "\x93\xFA\x96\x7B\x8C\xEA",
                  Sjis(u"日本語")},
        LabelCase{"latin1_holding_euc", "iso-8859-1", kEuc, Sjis(kJapanese)},
        LabelCase{"latin1_holding_euc_kanji", "iso-8859-1", "\xC6\xFC\xCB\xDC\xB8\xEC",
                  Sjis(u"日本語")},
        LabelCase{"latin1_holding_jis", "iso-8859-1", kJis, Sjis(kJapanese)},
        LabelCase{"latin1_holding_utf8", "iso-8859-1", kUtf8, Sjis(kJapanese)},
        LabelCase{"latin1_holding_utf8_latin", "iso-8859-1", "Caf\xC3\xA9", "Cafe"},
        LabelCase{"latin9_holding_euc", "iso-8859-15", kEuc, Sjis(kJapanese)},
        LabelCase{"windows_1252_holding_sjis", "windows-1252", kSjis, Sjis(kJapanese)},
        LabelCase{"us_ascii_holding_sjis", "us-ascii", kSjis, Sjis(kJapanese)},
        LabelCase{"us_ascii_holding_jis", "US-ASCII", kJis, Sjis(kJapanese)},
        // One kanji with an 8-bit trail byte will do here: no 8-bit byte is US-ASCII.
        LabelCase{"us_ascii_holding_one_sjis_kanji", "us-ascii", "\x95\x5C\x8E\xA6",
                  Sjis(u"表示")},
        LabelCase{"us_ascii_holding_latin", "us-ascii", "Caf\xE9", "Cafe"},
        LabelCase{"us_ascii_holding_german", "us-ascii", "Gr\xFC\xDF" "e", "Gru?e"},
        LabelCase{"latin1_holding_one_kanji_is_latin", "iso-8859-1", "\x93\xFA",
                  Sjis(u"“") + "u"},
        LabelCase{"x_unknown", "x-unknown", kEuc, Sjis(kJapanese)},
        LabelCase{"unknown_8bit", "unknown-8bit", kSjis, Sjis(kJapanese)},
        LabelCase{"name_iconv_does_not_know", "x-no-such-charset", kEuc, Sjis(kJapanese)},
        LabelCase{"name_with_iconv_options", "utf-8//IGNORE", kEuc, Sjis(kJapanese)},
        LabelCase{"utf8_label_on_sjis", "utf-8", kSjis, Sjis(kJapanese)},
        LabelCase{"utf8_label_on_euc", "utf-8", kEuc, Sjis(kJapanese)},
        LabelCase{"utf8_label_on_jis", "utf-8", kJis, Sjis(kJapanese)},
        LabelCase{"utf8_cut_off", "utf-8", kUtf8 + "\xE3\x81", Sjis(kJapanese) + "?"},
        // Latin texts that must not be taken for Japanese.
        LabelCase{"latin_german", "iso-8859-1", "Gr\xF6\xDF" "e und Gr\xFC\xDF" "e",
                  "Gro?e und Gru?e"},
        LabelCase{"latin_french", "iso-8859-1", "\xE9l\xE8ve", "eleve"},
        LabelCase{"latin_portuguese", "iso-8859-1",
                  "informa\xE7\xE3o e situa\xE7\xE3o", "informacao e situacao"},
        LabelCase{"latin_spanish", "ISO-8859-1", "\xBF\xC9l?", "?El?"},
        LabelCase{"latin_quotes", "windows-1252", "\x93\xC7" "a va\x94", Sjis(u"“Ca va”")},
        LabelCase{"latin_quoted_word", "windows-1252", "\x93\xC9t\xE9\x94", Sjis(u"“Ete”")},
        // Letter case, blanks, quotes and a language do not matter.
        LabelCase{"label_spelling", " \"Iso_8859-1\"*de ", "Caf\xE9", "Cafe"}),
    [](const auto& info) { return std::string(info.param.name); });

// The iconv path works in chunks: text far longer than one chunk, in a stateful code too.
TEST(ConvertLabelled, LongTextAcrossChunks) {
    std::string utf8, utf7, expected;
    for (int i = 0; i < 20000; ++i) {
        utf8 += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n";
        // Each UTF-7 line opens a base64 run with + and closes it with -, so chunk edges fall
        // inside runs whose shift state has to carry over.
        utf7 += "+ZeVnLIqe-\r\n";
        expected += Sjis(u"日本語\r\n");
    }
    charset::ConvertLabelledToSjis(utf8, "utf-8");
    EXPECT_EQ(utf8, expected);
    charset::ConvertLabelledToSjis(utf7, "utf-7");
    EXPECT_EQ(utf7, expected);

    // Here the output grows: each KOI8-R byte is expected as the two bytes 0x84 0x50, so 300000
    // input bytes must become exactly 600000.
    std::string cyrillic(300000, '\xF0');  // П in KOI8-R
    charset::ConvertLabelledToSjis(cyrillic, "koi8-r");
    std::string expectedCyrillic;
    for (int i = 0; i < 300000; ++i) expectedCyrillic += "\x84\x50";
    EXPECT_EQ(cyrillic, expectedCyrillic);
}

// ConvertDeclaredToSjis does not fall back to detection. For an empty label, the placeholder
// labels, a name iconv lacks, or a name with a slash, it returns false and leaves the text as it
// was; ConvertLabelledToSjis detects under the same labels instead.
TEST(ConvertDeclared, FalseWhenTheLabelNamesNoCharset) {
    for (const char* label : {"", "x-unknown", "unknown-8bit", "x-no-such-charset", "utf-8/x"}) {
        std::string text = "a\xE9";
        EXPECT_FALSE(charset::ConvertDeclaredToSjis(text, label)) << label;
        EXPECT_EQ(text, "a\xE9") << label;
    }
    // A label it knows returns true and converts: 0x93 under Windows-1252 becomes a left double
    // quote.
    std::string text = "a\x93";
    EXPECT_TRUE(charset::ConvertDeclaredToSjis(text, "Windows-1252"));
    EXPECT_EQ(text, Sjis(u"a“"));
}

// Matching ignores letter case and accepts aliases of the ISO-2022-JP, EUC-JP and Shift_JIS
// families, including the JIS X 0213 variants and Windows-31J.
TEST(IsJapaneseLabel, NamesTheDetectedCharsets) {
    for (const char* label : {"iso-2022-jp", "ISO-2022-JP-2004", "csISO2022JP", "euc-jp",
                              "x-euc-jp", "EUC-JISX0213", "Shift_JIS", "shift-jis", "x-sjis",
                              "ms_kanji", "Windows-31J", "CP932", "Shift_JISX0213"})
        EXPECT_TRUE(charset::IsJapaneseLabel(label)) << label;
    // An empty or placeholder label is not Japanese here, even though ConvertLabelledToSjis still
    // detects text given under it.
    for (const char* label : {"", "utf-8", "iso-8859-1", "x-unknown", "gb2312"})
        EXPECT_FALSE(charset::IsJapaneseLabel(label)) << label;
}

}  // namespace
