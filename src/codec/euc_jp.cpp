/*
 * Converts EUC-JP into 7-bit JIS with escape sequences, or into Shift_JIS either as a new string
 * or over the input itself. Both directions walk the text in blocks of codec::kBlock bytes and
 * reserve output room once per block, so that the Put and Append calls inside a block need not
 * grow the buffer. One template does the Shift_JIS work for either output kind.
 */
#include "codec/euc_jp.h"

#include "codec/hankaku_kana.h"
#include "codec/out_buffer.h"
#include "codec/scan.h"
#include "codec/sjis.h"

namespace Jconvert {

std::string euc2jis83(std::string_view euc) {
    const unsigned char* s = codec::Bytes(euc.data());
    const std::size_t n = euc.size();
    codec::OutBuffer out(n + n / 4 + 8);
    bool dbl = false;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t stop = (n - i > codec::kBlock) ? i + codec::kBlock : n;
        // Room for an escape sequence before every byte of the block, plus slack for a character
        // that starts before stop and ends after it.
        out.Reserve((stop - i + 4) * 5 + 3);
        while (i < stop) {
            const unsigned char b = s[i];
            if (b < 0x80) {
                if (dbl) {
                    out.Put(0x1B, '(', 'J');
                    dbl = false;
                }
                const std::size_t end = codec::SkipAscii(s, i, stop);
                out.Append(euc.data() + i, end - i);
                i = end;
                continue;
            }
            // This checks against n, not stop, so a pair may straddle the block boundary and is
            // still converted whole.
            if (i + 1 >= n) {
                i = n;  // a multi-byte character cut off by the end of the text
                break;
            }
            if (!dbl) {
                out.Put(0x1B, '$', 'B');
                dbl = true;
            }
            if (b == 0x8E && codec::hankaku_kana::IsKana(s[i + 1])) {
                // euckana2jis83 advances i itself, by 2 bytes or by 4 when a voiced mark merges.
                auto [j1, j2] = euckana2jis83(euc, i);
                out.Put(j1, j2);
            } else {
                out.Put(b & 0x7F, s[i + 1] & 0x7F);
                i += 2;
            }
        }
    }
    // Only text that ends in double-byte mode gets the closing ESC ( J.
    if (dbl) {
        out.Reserve(3);
        out.Put(0x1B, '(', 'J');
    }
    return out.Finish();
}

namespace {

// Output is never longer than input, so Out may write over euc itself.
template <class Out>
void Euc2Sjis(std::string_view euc, Out& out) {
    const unsigned char* s = codec::Bytes(euc.data());
    const std::size_t n = euc.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t stop = (n - i > codec::kBlock) ? i + codec::kBlock : n;
        // The +2 covers a pair that begins at stop - 1.
        out.Reserve(stop - i + 2);
        while (i < stop) {
            const unsigned char b = s[i];
            if (b < 0x80) {
                const std::size_t end = codec::SkipAscii(s, i, stop);
                out.Append(euc.data() + i, end - i);
                i = end;
            } else if (b == 0x80 || b == 0xFF) {
                out.Put(b);
                ++i;
            } else if (i + 1 >= n) {
                i = n;  // a multi-byte character cut off by the end of the text
            } else if (b == 0x8E) {
                // 0x8E k gives the single byte k, which is already Shift_JIS half-width katakana.
                out.Put(s[i + 1]);
                i += 2;
            } else {
                auto [s1, s2] = ToSjis(b & 0x7F, s[i + 1] & 0x7F);
                out.Put(s1, s2);
                i += 2;
            }
        }
    }
}

}  // namespace

std::string euc2sjis(std::string_view euc) {
    codec::OutBuffer out(euc.size() + 8);
    Euc2Sjis(euc, out);
    return out.Finish();
}

void euc2sjisInPlace(std::string& euc) {
    codec::InPlaceOut out(euc);
    Euc2Sjis(euc, out);
    out.Finish();
}

}  // namespace Jconvert
