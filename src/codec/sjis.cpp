#include "codec/sjis.h"

#include "codec/hankaku_kana.h"
#include "codec/out_buffer.h"
#include "codec/scan.h"

namespace Jconvert {

std::string sjis2jis83(std::string_view sjis) {
    const unsigned char* s = codec::Bytes(sjis.data());
    const std::size_t n = sjis.size();
    codec::OutBuffer out(n + n / 4 + 8);
    bool dbl = false;
    std::size_t i = 0;
    while (i < n) {
        // One block of input: at most 5 bytes out per byte in (a katakana after ASCII gives
        // an escape and two bytes), the pair or mark read past the block end included.
        const std::size_t stop = (n - i > codec::kBlock) ? i + codec::kBlock : n;
        out.Reserve((stop - i + 2) * 5 + 3);
        while (i < stop) {
            const unsigned char b = s[i];
            if (b < 0x80) {
                if (dbl) {
                    out.Put(0x1B, '(', 'J');
                    dbl = false;
                }
                const std::size_t end = codec::SkipAscii(s, i, stop);
                out.Append(sjis.data() + i, end - i);
                i = end;
                continue;
            }
            if (codec::hankaku_kana::IsKana(b)) {
                if (!dbl) {
                    out.Put(0x1B, '$', 'B');
                    dbl = true;
                }
                auto [j1, j2] = sjiskana2jis83(sjis, i);
                out.Put(j1, j2);
                continue;
            }
            if (i + 1 >= n) {
                i = n;  // a lead byte cut off by the end of the text
                break;
            }
            if (!dbl) {
                out.Put(0x1B, '$', 'B');
                dbl = true;
            }
            auto [j1, j2] = ToJis(b, s[i + 1]);
            out.Put(j1, j2);
            i += 2;
        }
    }
    if (dbl) {
        out.Reserve(3);
        out.Put(0x1B, '(', 'J');
    }
    return out.Finish();
}

std::string sjis2euc(std::string_view sjis) {
    const unsigned char* s = codec::Bytes(sjis.data());
    const std::size_t n = sjis.size();
    codec::OutBuffer out(n + n / 8 + 8);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t stop = (n - i > codec::kBlock) ? i + codec::kBlock : n;
        out.Reserve((stop - i + 1) * 2);
        while (i < stop) {
            const unsigned char b = s[i];
            if (b < 0x80) {
                const std::size_t end = codec::SkipAscii(s, i, stop);
                out.Append(sjis.data() + i, end - i);
                i = end;
            } else if (codec::hankaku_kana::IsKana(b)) {
                out.Put(0x8E, b);
                ++i;
            } else if (i + 1 < n) {
                auto [j1, j2] = ToJis(b, s[i + 1]);
                out.Put(j1 | 0x80, j2 | 0x80);
                i += 2;
            } else {
                i = n;  // a lead byte cut off by the end of the text
            }
        }
    }
    return out.Finish();
}

}  // namespace Jconvert
