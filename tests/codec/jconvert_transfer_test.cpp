// base64, uuencode, the BinHex character layer and ISO-2022-JP encoded words.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codec/jconvert.h"

namespace {

using namespace Jconvert;

// Builds n repeatable pseudo-random bytes from a Mersenne Twister seeded with seed; each byte
// comes from one generator output, so callers that pass the length as the seed get the same data
// on every run.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// One table row: name labels the test instance, in is the codec input and out the expected result;
// both are std::string so rows can hold NUL bytes, as in std::string(3, '\0').
struct CodecCase {
    const char* name;
    std::string in;
    std::string out;
};

// Lets googletest print a failing row by its name instead of dumping its bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

// Name generator shared by every table: the row's name becomes the instance suffix, for example
// Table/EncodeBase64Test.Encodes/Three, so names must be unique within a table and use only
// letters, digits and underscores.
auto RowName = [](const auto& info) { return std::string(info.param.name); };

// ---- base64 -----------------------------------------------------------------------------

class EncodeBase64Test : public testing::TestWithParam<CodecCase> {};
TEST_P(EncodeBase64Test, Encodes) { EXPECT_EQ(EncodeBase64(GetParam().in), GetParam().out); }
// Worked row One: 0x61 is 01100001; the first six bits 011000 give 'Y', the last two bits padded
// with zeros, 010000, give 'Q', and two '=' fill the group to four characters: "YQ==".
INSTANTIATE_TEST_SUITE_P(Table, EncodeBase64Test,
                         testing::Values(CodecCase{"Three", "abc", "YWJj"},
                                         CodecCase{"One", "a", "YQ=="},
                                         CodecCase{"Two", "ab", "YWI="}, CodecCase{"Empty", "", ""},
                                         CodecCase{"HighBytes", "\xFF\xFE\xFD", "//79"}),
                         RowName);

class DecodeBase64Test : public testing::TestWithParam<CodecCase> {};
TEST_P(DecodeBase64Test, Decodes) { EXPECT_EQ(DecodeBase64(GetParam().in), GetParam().out); }
// The decoder is lenient: a padded group does not end the input, CR and LF are skipped, missing
// padding is accepted, and a lone trailing character carries only six bits, less than a byte, so
// "YWJjY" yields just "abc".
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeBase64Test,
    testing::Values(CodecCase{"PaddedGroupDoesNotEnd", "YQ==YQ==", "aa"},
                    CodecCase{"LineBreakBetweenGroups", "YWJj\r\nYWJj", "abcabc"},
                    CodecCase{"UnpaddedTwoBytes", "YWI", "ab"},
                    CodecCase{"UnpaddedOneByte", "YQ", "a"},
                    CodecCase{"SingleCharacterNothing", "YWJjY", "abc"},
                    CodecCase{"PadInFourthPlace", "YWI=", "ab"},
                    CodecCase{"OnlyLineBreaks", "\r\n\n", ""}, CodecCase{"Empty", "", ""}),
    RowName);

// 57 bytes make exactly 76 characters, and a break follows them: 78. 58 bytes make 80 characters:
// a full line of 76, a break, then the last group with two pads at 80 and 81, and no break after a
// partial line: 82.
TEST(EncodeBase64R, BreaksAfterEvery76Characters) {
    const std::string r57 = EncodeBase64R(std::string(57, 'x'), "\r\n");
    EXPECT_EQ(r57.size(), 78u);
    EXPECT_EQ(r57.substr(76), "\r\n");
    const std::string r58 = EncodeBase64R(std::string(58, 'x'), "\r\n");
    EXPECT_EQ(r58.size(), 82u);
    EXPECT_EQ(r58.substr(76, 2), "\r\n");
    EXPECT_EQ(r58.substr(80), "==");
    EXPECT_EQ(EncodeBase64R("", "\r\n"), "");
    // 114 bytes give 152 characters, two full lines of 76, each followed by the one-character
    // separator.
    EXPECT_EQ(EncodeBase64R(std::string(114, 'x'), "|").size(), 152u + 2);
    EXPECT_EQ(EncodeBase64R(std::string(100, 'x'), ""), EncodeBase64(std::string(100, 'x')));
}

// Encode then decode gives the data back, for every length around the group and line sizes.
TEST(TransferRoundTrip, EveryEncoderAndItsDecoder) {
    // Every length from 0 to 200 covers each remainder modulo the 3-byte group and crosses several
    // line boundaries; a few larger sizes, some on either side of 4096, are added. Each length is
    // its own seed, and the failing length is streamed with every assertion.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (std::size_t n : {1000u, 4095u, 4096u, 4097u, 65537u}) lengths.push_back(n);
    for (std::size_t n : lengths) {
        const std::string data = RandomBytes(n, static_cast<unsigned>(n));
        ASSERT_EQ(DecodeBase64(EncodeBase64(data)), data) << n;
        ASSERT_EQ(DecodeBase64(EncodeBase64R(data, "\r\n")), data) << n;
        ASSERT_EQ(DecodeBase64(EncodeBase64R(data, "\n")), data) << n;
        ASSERT_EQ(DecodeUU(EncodeUU(data, "\r\n")), data) << n;
        ASSERT_EQ(DecodeUU(EncodeUU(data, "\n")), data) << n;
        ASSERT_EQ(DecodeBinHex(EncodeBinHex(data, "\r\n")), data) << n;
        ASSERT_EQ(DecodeBinHex(EncodeBinHex(data, "\n")), data) << n;
        // An empty separator must still round-trip for BinHex.
        ASSERT_EQ(DecodeBinHex(EncodeBinHex(data, "")), data) << n;
    }
}

// ---- Base64DecodeBuffer --------------------------------------------------------------

struct BufferCase {
    const char* name;
    const char* source;
    // Expected return value of Base64DecodeBuffer: 0 on success, -2 for an empty or
    // not-multiple-of-four source, -1 for a null one.
    int status;
    // Expected value of the global Base64DecodedLength after the call.
    int length;
    std::string bytes;  // the first `length` bytes written
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class Base64DecodeBufferTest : public testing::TestWithParam<BufferCase> {};

TEST_P(Base64DecodeBufferTest, Decodes) {
    const BufferCase& c = GetParam();
    // The global is preset to 99 so every row proves the call overwrites it, error rows included,
    // since they expect 0.
    Base64DecodedLength = 99;
    char out[16];
    // Filling the buffer with '#' lets error rows check that out[0] was never written.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64DecodeBuffer(c.source, out), c.status);
    EXPECT_EQ(Base64DecodedLength, c.length);
    EXPECT_EQ(std::string(out, c.length), c.bytes);
    if (c.status != 0) {
        EXPECT_EQ(out[0], '#');  // nothing written
    }
}

// Row TwoGroups: eight characters decode to six bytes, less one for the single pad, so the length
// is 5.
INSTANTIATE_TEST_SUITE_P(Table, Base64DecodeBufferTest,
                         testing::Values(BufferCase{"Three", "YWJj", 0, 3, "abc"},
                                         BufferCase{"Padded", "YQ==", 0, 1, "a"},
                                         BufferCase{"TwoGroups", "YWJjYWI=", 0, 5, "abcab"},
                                         // More pads than bytes: the length stops at 0.
                                         BufferCase{"OnlyPads", "====", 0, 0, ""},
                                         BufferCase{"LengthNotMultipleOfFour", "YWJ", -2, 0, ""},
                                         BufferCase{"Empty", "", -2, 0, ""},
                                         BufferCase{"Null", nullptr, -1, 0, ""}),
                         RowName);

// A padded group still writes all three bytes, the padded ones as NUL, so a caller's buffer needs
// three bytes for every four characters whatever the padding.
TEST(Base64DecodeBuffer, PaddedGroupStillWritesThreeBytes) {
    char out[3] = {'#', '#', '#'};
    ASSERT_EQ(Base64DecodeBuffer("YQ==", out), 0);
    EXPECT_EQ(out[1], '\0');
    EXPECT_EQ(out[2], '\0');
}

// ---- uuencode ---------------------------------------------------------------------------

class EncodeUUTest : public testing::TestWithParam<CodecCase> {};
TEST_P(EncodeUUTest, Encodes) { EXPECT_EQ(EncodeUU(GetParam().in, "\r\n"), GetParam().out); }
// Each line starts with a length character, 32 plus the byte count ('#' is 3, '!' is 1, 'M' is
// 45), and zero sextets are written as '`', not space. The output ends with a line holding only
// '`'; when no bytes remain for a last partial line, only the separator is written, hence the bare
// "\r\n" in rows Empty and FullLine.
INSTANTIATE_TEST_SUITE_P(Table, EncodeUUTest,
                         testing::Values(CodecCase{"Cat", "cat", "#8V%T\r\n`\r\n"},
                                         CodecCase{"OneByte", "a", "!80``\r\n`\r\n"},
                                         CodecCase{"TwoBytes", "ab", "\"86(`\r\n`\r\n"},
                                         CodecCase{"ZeroBytesAreGraves", std::string(3, '\0'),
                                                   "#````\r\n`\r\n"},
                                         CodecCase{"Empty", "", "\r\n`\r\n"},
                                         CodecCase{"FullLine", std::string(45, '\0'),
                                                   "M" + std::string(60, '`') + "\r\n\r\n`\r\n"}),
                         RowName);

// 46 bytes: 'M', 60 characters and a newline (62), then '!', four characters and a newline (6),
// then "`\n" (2): 70 in all.
TEST(EncodeUU, LongDataInLinesOf45Bytes) {
    const std::string out = EncodeUU(std::string(46, 'x'), "\n");
    ASSERT_EQ(out.size(), 1 + 60 + 1 + 1 + 4 + 1 + 2);
    EXPECT_EQ(out[0], 'M');
    EXPECT_EQ(out.substr(61, 2), "\n!");
    EXPECT_EQ(out.substr(out.size() - 3), "\n`\n");
}

class DecodeUUTest : public testing::TestWithParam<CodecCase> {};
TEST_P(DecodeUUTest, Decodes) { EXPECT_EQ(DecodeUU(GetParam().in), GetParam().out); }
// Space decodes as zero like '`'; a group cut off by the end yields the whole bytes its characters
// carry, so the three characters "8V%" give 18 bits, two bytes "ca"; a length character alone
// yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeUUTest,
    testing::Values(CodecCase{"Cat", "#8V%T\r\n`\r\n", "cat"},
                    CodecCase{"SpaceCountsZero", "#    \n", std::string(3, '\0')},
                    CodecCase{"GroupCutOffByEnd", "#8V%", "ca"}, CodecCase{"LengthOnly", "#", ""},
                    CodecCase{"Empty", "", ""}),
    RowName);

// ---- BinHex ----------------------------------------------------------------------------

class EncodeBinHexTest : public testing::TestWithParam<CodecCase> {};
TEST_P(EncodeBinHexTest, Encodes) {
    EXPECT_EQ(EncodeBinHex(GetParam().in, "\r\n"), GetParam().out);
}
// The output is framed by colons; three bytes make four characters, and a trailing group of two or
// one bytes makes three or two characters with no padding; zero bits map to '!'.
INSTANTIATE_TEST_SUITE_P(Table, EncodeBinHexTest,
                         testing::Values(CodecCase{"Three", "abc", ":B@*M:"},
                                         CodecCase{"Two", "ab", ":B@):"},
                                         CodecCase{"One", "a", ":B3:"},
                                         CodecCase{"Empty", "", "::"},
                                         CodecCase{"Zeros", std::string(3, '\0'), ":!!!!:"}),
                         RowName);

// The opening colon counts toward the 64-character line, so 48 zero bytes (64 characters) put 63
// after the colon and the 64th on the next line, breaking inside a group.
TEST(EncodeBinHex, LinesOf64CharactersBreakInsideAGroup) {
    const std::string out = EncodeBinHex(std::string(48, '\0'), "\r\n");
    EXPECT_EQ(out, ":" + std::string(63, '!') + "\r\n!:");
    // Three lines: every line but the last holds 64 characters.
    const std::string big = EncodeBinHex(RandomBytes(100, 1), "\n");
    // 100 bytes give 134 characters plus two colons; breaks come after 64 characters, then after
    // 64 more: positions 64 and 129.
    EXPECT_EQ(big.find('\n'), 64u);
    EXPECT_EQ(big.find('\n', 65), 129u);
}

class DecodeBinHexTest : public testing::TestWithParam<CodecCase> {};
TEST_P(DecodeBinHexTest, Decodes) { EXPECT_EQ(DecodeBinHex(GetParam().in), GetParam().out); }
// Decoding stops at the closing colon and ignores what follows; line breaks inside a group are
// skipped; without a closing colon the three characters "B@*" still yield two bytes.
INSTANTIATE_TEST_SUITE_P(Table, DecodeBinHexTest,
                         testing::Values(CodecCase{"StopsAtClosingColon", ":B@*M:B@*M", "abc"},
                                         CodecCase{"TwoBytes", ":B@):", "ab"},
                                         CodecCase{"OneByte", ":B3:", "a"},
                                         CodecCase{"BreakBeforeFourthCrLf", ":B@*\r\nM:", "abc"},
                                         CodecCase{"BreakBeforeFourthLfLf", ":B@*\n\nM:", "abc"},
                                         CodecCase{"NoClosingColon", ":B@*", "ab"},
                                         CodecCase{"OnlyColon", ":", ""},
                                         CodecCase{"Empty", "", ""}),
                         RowName);

// ---- Encoded words ----------------------------------------------------------------------

class CreateHeaderStringTest : public testing::TestWithParam<CodecCase> {};
TEST_P(CreateHeaderStringTest, Encodes) {
    EXPECT_EQ(CreateHeaderString(GetParam().in), GetParam().out);
}
// Input is Shift_JIS; each run of two-byte characters becomes one ISO-2022-JP encoded word, while
// ASCII and half-width katakana bytes are copied unchanged and a space between runs ends the word
// before it.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateHeaderStringTest,
    testing::Values(CodecCase{"AsciiUnchanged", "Re: hello", "Re: hello"},
                    // 件名 test: ESC $ B 7oL> ESC ( J
                    CodecCase{"KanjiThenAscii", "\x8C\x8F\x96\xBC test",
                              "=?ISO-2022-JP?B?GyRCN29MPhsoSg==?= test"},
                    // 件 名: two words, the space between them unchanged
                    CodecCase{"TwoRuns", "\x8C\x8F \x96\xBC",
                              "=?ISO-2022-JP?B?GyRCN28bKEo=?= =?ISO-2022-JP?B?GyRCTD4bKEo=?="},
                    // ｱ件: the half-width katakana is copied as a plain byte
                    CodecCase{"HalfWidthKanaPlain", "\xB1\x8C\x8F",
                              "\xB1=?ISO-2022-JP?B?GyRCN28bKEo=?="},
                    CodecCase{"Empty", "", ""}),
    RowName);

class DecodeHeaderStringTest : public testing::TestWithParam<CodecCase> {};
TEST_P(DecodeHeaderStringTest, Decodes) {
    EXPECT_EQ(DecodeHeaderString(GetParam().in), GetParam().out);
}
// The prefix is matched without regard to case; after each decoded word an ESC ( J is appended
// unless its text already ends in ESC ( B or ESC ( J; other charsets and the spaces between words
// are left as they are; decoded text is scanned again, so a word inside a word is decoded too.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeHeaderStringTest,
    testing::Values(
        CodecCase{"Word", "=?ISO-2022-JP?B?GyRCN29MPhsoSg==?= test", "\x1B$B7oL>\x1B(J test"},
        CodecCase{"LowerCasePrefix", "=?iso-2022-jp?b?GyRCN29MPhsoSg==?=", "\x1B$B7oL>\x1B(J"},
        CodecCase{"EndsWithAsciiEscapeKept", "=?ISO-2022-JP?B?GyRCN28bKEI=?=", "\x1B$B7o\x1B(B"},
        CodecCase{"ShortTextGetsRomanEscape", "a=?ISO-2022-JP?B?YQ==?=b", "aa\x1B(Jb"},
        CodecCase{"NoSuffixRemovesPrefixOnly", "x =?ISO-2022-JP?B?GyRC", "x GyRC"},
        CodecCase{"SpaceBetweenWordsKept",
                  "=?ISO-2022-JP?B?YWJj?= =?ISO-2022-JP?B?YWJj?=", "abc\x1B(J abc\x1B(J"},
        CodecCase{"OtherCharsetUntouched", "=?UTF-8?B?YWJj?=", "=?UTF-8?B?YWJj?="},
        // A word that decodes to a word: "=?ISO-2022-JP?B?YWJj?=" is decoded in turn.
        CodecCase{"DecodedWordDecodedAgain", "=?ISO-2022-JP?B?PT9JU08tMjAyMi1KUD9CP1lXSmo/PQ==?=",
                  "abc\x1B(J\x1B(J"},
        // Taking out an unended prefix joins the text around it into a prefix, taken out too.
        CodecCase{"RemovedPrefixJoinsText", "=?ISO-2022-=?ISO-2022-JP?B?JP?B?YWJj", "YWJj"},
        CodecCase{"Plain", "hello", "hello"}),
    RowName);

// Many prefixes, unended or each with a word, in a header of 4 MB: each byte is read about
// once (moving the text for every prefix took half a minute). The bound is far above the
// fraction of a second this takes, for slow shared machines.
TEST(HeaderString, ManyPrefixesTakeLinearTime) {
    // Two units: bare unended prefixes, and lower-case words followed by a space; each is repeated
    // until the header reaches 4 MiB (4u << 20).
    for (const std::string_view unit : {"=?ISO-2022-JP?B?", "=?iso-2022-jp?b?YWJj?= "}) {
        std::string header;
        while (header.size() < (4u << 20)) header += unit;
        const auto start = std::chrono::steady_clock::now();
        const std::string decoded = DecodeHeaderString(header);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << unit;
        // The decoded text is shorter in both cases: bare prefixes are removed, and each 23-byte
        // word unit becomes "abc", ESC ( J and a space.
        EXPECT_LT(decoded.size(), header.size()) << unit;
    }
}

// Encoding a Shift_JIS subject into words and decoding them gives JIS text with escapes;
// converting that back must return the original bytes, ASCII and hiragana included.
TEST(HeaderString, RoundTripThroughConvertJCode) {
    const std::string subject = "Re: \x8C\x8F\x96\xBC \x82\xA0\x82\xA2 test \x8A\xBF";
    const std::string jis = DecodeHeaderString(CreateHeaderString(subject));
    EXPECT_EQ(ConvertJCode(jis, CODE_SJIS), subject);
}

}  // namespace
