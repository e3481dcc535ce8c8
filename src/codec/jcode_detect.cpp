#include "codec/jcode_detect.h"

#include <cstddef>

#include "codec/scan.h"

namespace Jconvert {

int STRICT_CHECK_LEN = 512;

namespace {

bool In(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

int InCodeCheck(std::string_view text) {
    const unsigned char* s = codec::Bytes(text.data());
    const std::size_t n = text.size();
    if (n < 2) return CODE_ASCII;

    // Non-text scan of the leading bytes; the last byte is not part of it.
    const int limit = STRICT_CHECK_LEN;
    if (limit > 0) {
        const std::size_t len = static_cast<std::size_t>(limit) < n - 1 ? limit : n - 1;
        if (codec::HasNonTextByte(s, len)) return CODE_NONTEXT;
    }

    // Decision scan: classify bytes at positions below n - 1 (the last byte is only read as
    // the second of a pair or by the look-ahead).
    int result = CODE_ASCII;
    const std::size_t last = n - 1;
    std::size_t i = 0;
    while (i < last) {
        i = codec::SkipPlainText(s, i, last);
        if (i >= last) break;
        const unsigned char b = s[i];
        const unsigned char t = s[i + 1];
        if (b == 0x1B) {
            if (t != '$') {
                i += 2;
                continue;
            }
            if (i + 2 < n) {
                if (s[i + 2] == 'B') return CODE_JIS;
                if (s[i + 2] == 0x40) return CODE_JIS_OLD;
            }
            i += 3;
            continue;
        }
        if (b < 0x08 || b == 0xFF) return CODE_NONTEXT;
        if (b == 0x80 || b == 0xA0) {
            ++i;
        } else if (b == 0x8E) {
            if (In(t, 0x40, 0x7E) || In(t, 0x80, 0xA0) || In(t, 0xE0, 0xFC)) return CODE_SJIS;
            if (In(t, 0xA1, 0xDF)) result = CODE_EUC_OR_SJIS;
            i += 2;
        } else if (b < 0xA0) {  // 0x81-0x8D, 0x8F-0x9F
            return CODE_SJIS;
        } else if (b <= 0xDF) {  // 0xA1-0xDF
            if (In(t, 0xF0, 0xFE)) return CODE_EUC;
            if (t <= 0x9F) return CODE_SJIS;
            if (In(t, 0xE0, 0xEF)) {
                // One EUC-JP character, or a half-width katakana and a Shift_JIS lead byte:
                // look on from t while the bytes could still belong to either.
                result = CODE_EUC_OR_SJIS;
                std::size_t j = i + 1;
                while (j < n && s[j] >= 0x40) {
                    const unsigned char c = s[j];
                    if (In(c, 0x81, 0x8D) || In(c, 0x8F, 0x9C)) return CODE_SJIS;
                    if (c == 0xFD || c == 0xFE) return CODE_EUC;
                    ++j;
                }
                i = j + 1;  // the byte that stopped the look-ahead is passed over
                continue;
            }
            if (In(t, 0xA1, 0xDF)) result = CODE_EUC_OR_SJIS;
            i += 2;              // t is 0xA1-0xDF or 0xFF
        } else if (b <= 0xEF) {  // 0xE0-0xEF
            if (In(t, 0x40, 0x7E) || In(t, 0x80, 0xA0)) return CODE_SJIS;
            if (t == 0xFD || t == 0xFE) return CODE_EUC;
            if (In(t, 0xA1, 0xFC)) result = CODE_EUC_OR_SJIS;
            i += 2;
        } else {  // 0xF0-0xFE
            return CODE_EUC;
        }
    }
    return result;
}

}  // namespace Jconvert
