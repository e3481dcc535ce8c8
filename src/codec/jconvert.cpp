/*
 * Dispatches between the Japanese codes by source and target number. The detecting forms run
 * InCodeCheck and pass its code to the strict forms, which pick one per-code converter or return a
 * copy. The in-place forms call the in-place converters for the two pairs that have one, and
 * otherwise assign the strict result back.
 */
#include "codec/jconvert.h"

namespace Jconvert {

std::string ConvertJCode(std::string_view text, int target) {
    return StrictConvertJCode(text, InCodeCheck(text), target);
}

std::string StrictConvertJCode(std::string_view text, int source, int target) {
    if (source == CODE_ASCII || source == CODE_NONTEXT || source == CODE_EUC_OR_SJIS ||
        source == target)
        return std::string(text);
    // Old and new JIS go through the same converters, since only the escape's second byte selects
    // the mode.
    const bool jis = source == CODE_JIS || source == CODE_JIS_OLD;
    switch (target) {
        case CODE_JIS:
            if (source == CODE_EUC) return euc2jis83(text);
            if (source == CODE_SJIS) return sjis2jis83(text);
            break;
        case CODE_EUC:
            if (jis) return jis2euc(text);
            if (source == CODE_SJIS) return sjis2euc(text);
            break;
        case CODE_SJIS:
            if (jis) return jis2sjis(text);
            if (source == CODE_EUC) return euc2sjis(text);
            break;
        default:
            break;
    }
    return std::string(text);
}

void ConvertJCodeInPlace(std::string& text, int target) {
    StrictConvertJCodeInPlace(text, InCodeCheck(text), target);
}

void StrictConvertJCodeInPlace(std::string& text, int source, int target) {
    if (target == CODE_SJIS && (source == CODE_JIS || source == CODE_JIS_OLD)) {
        jis2sjisInPlace(text);
    } else if (target == CODE_SJIS && source == CODE_EUC) {
        euc2sjisInPlace(text);
    } else {
        text = StrictConvertJCode(text, source, target);
    }
}

}  // namespace Jconvert
