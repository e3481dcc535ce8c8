// Charset detection of received text, and the two entry points that convert to Shift_JIS.

#include "codec/charset.h"

#include <algorithm>
#include <new>

#include "codec/unicode_sink.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace charset {

namespace {

constexpr unsigned char kEsc = 0x1B;

inline bool IsBase64(unsigned b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
         b == '+' || b == '/';
}

// Counters and flags of one detection run.
struct Detector {
  std::size_t utf16_breaks = 0, jis = 0, utf8 = 0, sjis = 0, euc = 0;
  unsigned utf8_pending = 0;
  bool sjis_pending = false, euc_pending = false;
  bool nul_seen = false, high_seen = false, odd_high = false;
  bool utf7_valid = true, in_utf7 = false;

  // One position; false when the text is found to be non-text at once.
  inline bool Step(std::size_t i, unsigned b, unsigned b1, unsigned b2, unsigned b3) {
    bool even = (i & 1) == 0;
    if (even && b == 0 && b1 == 0) return false;
    if (b == 0) nul_seen = true;
    if (b > 0x80) high_seen = true;
    if (even && (b == '\r' || b == '\n') && b1 == 0) {
      ++utf16_breaks;
    } else if (!even && b >= 0xA0 && b <= 0xF7) {
      odd_high = true;
    }
    if (!nul_seen && !high_seen && utf7_valid) {
      if (!in_utf7) {
        in_utf7 = b == '+';
      } else if (b == '-') {
        in_utf7 = false;
      } else if (!IsBase64(b)) {
        utf7_valid = false;
      }
    }
    if (nul_seen) return true;
    if (b == kEsc && b1 == '$' &&
        (b2 == 0x40 || b2 == 'B' || (b2 == '(' && (b3 == 'O' || b3 == 'P')))) {
      ++jis;
      return true;
    }
    if (utf8_pending == 0 && (b & 0xC0) == 0xC0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      ++utf8;
      utf8_pending = 2;
      return true;
    }
    if (utf8_pending != 0) {
      --utf8_pending;
      return true;
    }
    if (!sjis_pending && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) &&
        ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFC))) {
      ++sjis;
      sjis_pending = true;
      return true;
    }
    if (sjis_pending) {
      sjis_pending = false;
      return true;
    }
    if (!euc_pending && b >= 0xA1 && b <= 0xFE && b1 >= 0xA1 && b1 <= 0xFE) {
      ++euc;
      euc_pending = true;
      return true;
    }
    euc_pending = false;
    return true;
  }

  // True when a plain 7-bit byte (not NUL, not ESC, followed by a byte that is not NUL)
  // changes nothing here: nothing pending and no UTF-7 section being checked.
  bool Quiet() const {
    return utf8_pending == 0 && !sjis_pending && !euc_pending && !nul_seen &&
           (high_seen || !utf7_valid || !in_utf7);
  }
  // When UTF-7 sections are still checked, a "+" would open one.
  bool WatchPlus() const { return !high_seen && utf7_valid; }

  Charset Decide() const {
    if (utf16_breaks != 0 && !odd_high) return CS_UTF16;
    if (nul_seen) return CS_NONTEXT;
    if (jis != 0) return CS_JIS;
    if (utf8 > sjis && utf8 > euc) return CS_UTF8;
    if (sjis > utf8 && sjis > euc) return CS_SJIS;
    if (euc > utf8 && euc > sjis) return CS_EUC;
    if (utf8 == 0 && sjis == 0 && euc == 0) return utf7_valid ? CS_UTF7 : CS_ASCII;
    return CS_UNDECIDED;
  }
};

// Number of leading bytes of [p, p + n) that are 0x01-0x7F and neither ESC nor (when
// watch_plus) "+", in whole blocks of 16.
inline std::size_t QuietBlocks(const unsigned char* p, std::size_t n, bool watch_plus) {
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i esc = _mm_set1_epi8(kEsc);
  const __m128i plus = _mm_set1_epi8(watch_plus ? '+' : kEsc);
  while (k + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, esc)),
                               _mm_cmpeq_epi8(v, plus));
    if ((_mm_movemask_epi8(v) | _mm_movemask_epi8(bad)) != 0) break;
    k += 16;
  }
#else
  while (k + 16 <= n) {
    std::size_t j = 0;
    for (; j < 16; ++j) {
      unsigned b = p[k + j];
      if (b == 0 || b >= 0x80 || b == kEsc || (watch_plus && b == '+')) break;
    }
    if (j != 16) break;
    k += 16;
  }
#endif
  return k;
}

}  // namespace

Charset DetectCharset(std::string_view buffer, std::size_t length) {
  if (length > buffer.size()) length = buffer.size();
  if (length < 2) return CS_UNDECIDED;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
  const std::size_t avail = buffer.size();
  const std::size_t last = length - 2;  // the last position examined
  Detector d;
  std::size_t i = 0;
  // Positions whose three look-ahead bytes lie inside the buffer.
  const std::size_t inner_end = avail >= 3 ? std::min(last + 1, avail - 3) : 0;
  while (i < inner_end) {
    if (d.Quiet()) {
      // Skip whole blocks of plain bytes; the byte after a block must not be NUL (a CR or
      // LF before a NUL counts as a UTF-16 line break).
      std::size_t k = QuietBlocks(p + i, inner_end - i, d.WatchPlus());
      if (k != 0) {
        if (p[i + k] == 0) k -= 16;
        i += k;
        if (k != 0) continue;
      }
    }
    if (!d.Step(i, p[i], p[i + 1], p[i + 2], p[i + 3])) return CS_NONTEXT;
    ++i;
  }
  auto at = [&](std::size_t k) -> unsigned { return k < avail ? p[k] : 0; };
  for (; i <= last; ++i) {
    if (!d.Step(i, p[i], at(i + 1), at(i + 2), at(i + 3))) return CS_NONTEXT;
  }
  return d.Decide();
}

void ConvertTextToSjis(std::string& text) {
  try {
    // The last byte takes part in detection only as look-ahead.
    Charset code = text.empty() ? CS_UNDECIDED : DetectCharset(text, text.size() - 1);
    switch (code) {
      case CS_JIS: text = detail::Iso2022ToSjisString(text); break;
      case CS_EUC: text = detail::EucToSjisString(text); break;
      case CS_UTF8: text = detail::Utf8ToSjisString(text); break;
      case CS_UTF16: text = detail::Utf16leToSjisString(text); break;
      default: text.resize(detail::UpToNul(text).size()); break;
    }
  } catch (const std::bad_alloc&) {
    text = "Failed get text";
  }
}

void ConvertBufferToSjis(std::string& buffer, Charset charset) {
  switch (charset) {
    case CS_JIS: buffer = detail::Iso2022ToSjisString(buffer); break;
    case CS_EUC: buffer = detail::EucToSjisString(buffer); break;
    case CS_UTF8: buffer = detail::Utf8ToSjisString(buffer); break;
    default: break;
  }
}

}  // namespace charset
