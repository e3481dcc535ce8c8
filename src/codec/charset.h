#pragma once
// Charset detection of received text and its conversion to Shift_JIS: ISO-2022-JP (with the
// JIS X 0201, JIS X 0212 and JIS X 0213 sets), EUC-JP (three-byte sequences included), UTF-8
// and little-endian UTF-16, and Shift_JIS itself.
//
// "Shift_JIS" here is code page 932, the Windows Japanese code page: JIS X 0208 with the NEC
// row 13 (0x87), the NEC-selected IBM rows (0xED-0xEE), the IBM rows (0xFA-0xFC) and the
// user-defined area (0xF040-0xF9FC). Every character that code page 932 holds is stored as its
// code page 932 code, with Windows' choice among duplicates (the JIS rows, then NEC row 13, then
// the IBM rows; never the 0xED-0xEE copies). A character it lacks never becomes a pair that
// code page 932 reads as another character or cannot read: a Latin letter with marks becomes
// its base letter (e acute -> "e"), the byte-order mark and combining diacritical marks
// vanish, anything else becomes "?". gen/gen_tables.py has the details.
//
// Every routine is a pure function over counted input: nothing is read past the end of a
// source, and a NUL byte (a 0 unit for UTF-16) ends the source as if it were its end. The
// mapping tables are constant data; all routines may run on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace charset {

// Charset codes returned by DetectCharset and taken by ConvertBufferToSjis.
using Charset = std::uint16_t;
// No multi-byte character counted, and a UTF-7 section ("+" to "-") holds a byte that is not
// a base64 character.
inline constexpr Charset CS_ASCII = 0x0000;
// ISO-2022-JP family: a JIS escape sequence (ESC $ @, ESC $ B, ESC $ ( O, ESC $ ( Q,
// ESC $ ( P) was seen.
inline constexpr Charset CS_JIS = 0x0100;
inline constexpr Charset CS_SJIS = 0x0200;   // Shift_JIS
inline constexpr Charset CS_EUC = 0x0400;    // EUC-JP
inline constexpr Charset CS_UTF16 = 0x0800;  // UTF-16, little-endian
inline constexpr Charset CS_UTF8 = 0x0801;   // UTF-8
// No multi-byte character counted and no invalid UTF-7 section: plain ASCII text gets this.
inline constexpr Charset CS_UTF7 = 0x0802;
// Shorter than two bytes, or no charset led the counts.
inline constexpr Charset CS_UNDECIDED = 0x1000;
inline constexpr Charset CS_NONTEXT = 0x2000;  // NUL bytes: not text

// A Shift_JIS code: below 0x100 a single byte; otherwise lead byte * 256 + trail byte.
// 0 means "no mapping" (written as "?"); kSjisDropped means "written as nothing".
using SjisCode = std::uint16_t;
inline constexpr SjisCode kSjisDropped = 0xFFFF;

// Decides the charset of buffer[0, length) from its bytes alone, by counting UTF-8
// three-byte sequences, Shift_JIS pairs and EUC-JP pairs, JIS escapes, NUL bytes and UTF-16
// line breaks. The three bytes after a position are looked at; bytes of buffer beyond
// length are used for that look-ahead, and bytes beyond the buffer read as 0.
// REQUIRES: length <= buffer.size().
Charset DetectCharset(std::string_view buffer, std::size_t length);
inline Charset DetectCharset(std::string_view buffer) {
    return DetectCharset(buffer, buffer.size());
}

namespace detail {
// The character counts that DetectCharset decided by, for tests of the detector: UTF-8
// three-byte sequences, Shift_JIS pairs and EUC-JP pairs, as counted up to the position where
// the scan stopped.
struct DetectCounts {
    std::size_t utf8 = 0, sjis = 0, euc = 0;
};
Charset DetectCharset(std::string_view buffer, std::size_t length, DetectCounts& counts);
}  // namespace detail

// Detects the charset of text and converts text to Shift_JIS in place: ISO-2022-JP, EUC-JP,
// UTF-8 and UTF-16LE are converted; in text taken for Shift_JIS, pairs that code page 932 does
// not define are read as Shift_JIS-2004 (see SjisReceivedCode) and everything else stays byte
// for byte; ASCII, UTF-7, undecided and non-text are left as they are. Either way the text
// ends before its first NUL byte. The last byte of the text takes part in detection only as
// look-ahead. Characters without a code page 932 form become "?". If memory runs out the text
// becomes "Failed get text"; it is never left half-converted.
void ConvertTextToSjis(std::string& text);

// Converts buffer, whose charset is known, to Shift_JIS in place: CS_JIS, CS_EUC, CS_UTF8 and
// CS_SJIS (as ConvertTextToSjis treats text taken for Shift_JIS) are converted; any other code
// leaves the buffer unchanged. The result ends before the first NUL byte of a converted
// buffer.
void ConvertBufferToSjis(std::string& buffer, Charset charset);

// The string converters below share one output convention.
// - output == nullptr: the result is the length the converted text needs (bytes; 16-bit
//   units for Utf8ToUcs), not counting a terminator; size is not used.
// - Otherwise output has room for size bytes (units). Characters are written while the
//   running length stays below size; the character that would bring it to size or beyond
//   is not written and the conversion stops there. A terminating 0 is always written after
//   the last character written (so size must be at least 1). The result is -1 when the
//   conversion stopped early, else the length.
// - A character cut off by the end of the source yields "?" and ends the conversion.

// ISO-2022-JP (RFC 1468) and its extensions to Shift_JIS. Recognised: ESC ( B, ESC ( J,
// ESC ( I, ESC $ @ and ESC $ B (JIS X 0208, pairs as EucToSjis takes them), ESC $ ( D
// (JIS X 0212, Jisx0212ToSjisCode), ESC $ ( O, ESC $ ( Q and ESC $ ( P (JIS X 0213 planes 1
// and 2, Jisx0213ToSjisCode), and SO/SI between JIS X 0201 Roman and katakana. Bytes outside
// 0x21-0x7E (controls, 8-bit bytes, an unrecognised ESC) are copied unchanged in every mode.
std::ptrdiff_t Iso2022ToSjis(char* output, std::string_view source, std::size_t size);

// EUC-JP (and EUC-JIS-2004) to Shift_JIS: 0x8E k is the half-width katakana k; 0x8F with the
// lead byte of a JIS X 0213 plane 2 row is JIS X 0213 plane 2 (Jisx0213ToSjisCode), with any
// other lead byte JIS X 0212 (Jisx0212ToSjisCode); 0xA1-0xFF pairs are JIS X 0208: the code
// page 932 code at the pair's Shift_JIS place where code page 932 defines one (NEC row 13 and
// the NEC-selected IBM rows included), else the JIS X 0213 plane 1 character's code; other
// bytes are copied.
std::ptrdiff_t EucToSjis(char* output, std::string_view source, std::size_t size);

// UTF-8 to 16-bit units, one per character (see Utf8DecodeChar). A character of four or more
// bytes becomes "?" (U+003F). A character that decodes to 0 (C0 80, E0 80 80) ends the text.
std::ptrdiff_t Utf8ToUcs(char16_t* output, std::string_view source, std::size_t size);

// 16-bit units (UCS-2) to Shift_JIS through UcsToSjisCode; unmapped units become "?", units
// mapped to kSjisDropped nothing.
std::ptrdiff_t UcsToSjis(char* output, std::u16string_view source, std::size_t size);

// Decodes the UTF-8 character at the start of sequence and sets length to its byte length,
// taken from the lead byte alone: 0xFC and above 6, 0xF8-0xFB 5, 0xF0-0xF7 4, 0xE0-0xEF 3,
// 0xC0-0xDF 2, anything else 1. Continuation bytes are not checked, so a stray continuation
// byte stands for the code point of its own value and overlong forms decode as written.
// Lengths 4-6 give 0xFFFF. A sequence cut off by the end of sequence gives 0xFFFF with
// length = the bytes present; an empty sequence gives 0 with length 0.
std::uint16_t Utf8DecodeChar(std::string_view sequence, std::size_t& length);

// JIS X 0208 / JIS X 0213 code (row byte * 256 + cell byte, both 0x21-0x7E) of plane 1 or 2
// to its place in Shift_JIS-2004 by the arithmetic of JIS X 0213 Annex 1 (a place, not yet
// a code page 932 code). Plane 2 has rows 0x21, 0x23-0x25, 0x28, 0x2C-0x2F and 0x6E-0x7E only.
// 0 when there is no such place.
SjisCode JisToSjisCode(std::uint16_t code, int plane);

// The JIS X 0213 character of code (plane 1 or 2, as JisToSjisCode takes them) to its code
// page 932 code; 0 when code page 932 lacks it.
SjisCode Jisx0213ToSjisCode(std::uint16_t code, int plane);

// The JIS X 0212 character of code (rows 0x22-0x6D) to its code page 932 code (most JIS X
// 0212 kanji that code page 932 holds are in its IBM rows); 0 when code page 932 lacks it.
SjisCode Jisx0212ToSjisCode(std::uint16_t code);

// A pair (lead byte * 256 + trail byte) of text taken for Shift_JIS: the pair itself where
// code page 932 defines it (the user-defined area 0xF040-0xF9FC included), else the code page
// 932 code of the Shift_JIS-2004 character at the pair; 0 when there is neither, and for
// anything that is not a Shift_JIS pair.
SjisCode SjisReceivedCode(SjisCode pair);

// Unicode code point to code page 932 (see the top of this file and gen/gen_tables.py); 0
// when code page 932 lacks the character, and for every code point beyond U+FFFF;
// kSjisDropped for U+FEFF and the combining diacritical marks U+0300-U+036F.
SjisCode UcsToSjisCode(std::uint32_t code_point);

// Writes code at output (when output is not nullptr): two bytes for a code of 0x100 or
// more, else one byte, 0 written as "?", nothing for kSjisDropped. Returns the number of
// bytes, 0, 1 or 2.
int PutSjisChar(char* output, SjisCode code);

}  // namespace charset
