#pragma once
// Text whose charset a MIME label declares (a part's charset parameter, an encoded word's
// charset, an RFC 2231 parameter's charset), converted to Shift_JIS.
//
// A charset that is not Japanese is read through the C library's iconv and each character
// then takes its Shift_JIS form (UcsToSjisCode); the Japanese charsets, and labels that the
// bytes show to be wrong, go by byte detection (ConvertTextToSjis). Time and memory are
// linear in the text; nothing throws.

#include <string>
#include <string_view>

namespace charset {

// Converts text, labelled with the MIME charset name label ("" when the part has none), to
// Shift_JIS in place. Letter case, blanks and quotes around the label and an RFC 2231
// language suffix ("*ja") do not matter.
//
// By detection (ConvertTextToSjis): the Japanese charsets (ISO-2022-JP and its variants,
// EUC-JP, Shift_JIS and their aliases), no label, "x-unknown" and "unknown-8bit", a name
// iconv does not know, and text that is invalid for its label. UTF-8 with a JIS escape is
// detected too.
//
// A US-ASCII or Latin label (ISO-8859-1 ... or windows-125x) on Japanese bytes goes by the
// bytes: JIS escapes by detection; Shift_JIS or EUC-JP (read strictly, with at least two
// kana or first-level kanji, one under US-ASCII; Latin text has its 8-bit pairs among
// accented lower-case letters) as that code, or by detection where the bytes read as both; well-formed UTF-8
// with multi-byte characters as UTF-8. Otherwise US-ASCII and ISO-8859-1 are read as
// windows-1252, which agrees with them on every character they define and gives the quotes
// and dashes that mail labelled so mostly means.
//
// By the label: every other charset iconv knows. GB2312 and GBK are read as GB18030, EUC-KR
// as its superset windows-949, Big5 as Big5-HKSCS. UTF-16 and UTF-32 without a byte-order
// mark are big-endian. A byte-order mark (U+FEFF anywhere) is dropped; characters without
// a Shift_JIS form, and every character beyond U+FFFF, become "?".
//
// Either way the text ends before its first NUL character. If memory runs out the text
// becomes "Failed get text".
void ConvertLabelledToSjis(std::string& text, std::string_view label);

// As ConvertLabelledToSjis for a label that names a charset: false, with text unchanged,
// when it does not (no label, "x-unknown", "unknown-8bit", a name iconv does not know).
bool ConvertDeclaredToSjis(std::string& text, std::string_view label);

// True when label names a charset: a Japanese one, or one that ConvertDeclaredToSjis reads
// (iconv is asked about names it does not list itself).
bool NamesCharset(std::string_view label);

// True when label names one of the Japanese charsets that byte detection converts
// (ISO-2022-JP, EUC-JP, Shift_JIS, their variants and aliases).
bool IsJapaneseLabel(std::string_view label);

}  // namespace charset
