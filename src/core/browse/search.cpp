/*
 * Builds quick-search conditions as SQL text. A column is picked by list position, and the typed
 * text is escaped for LIKE and wrapped as a Shift_JIS literal, optionally behind the full-text
 * prefilter.
 */
#include "core/browse/search.h"

#include "codec/sjis_bytes.h"
#include "core/store/fulltext.h"
#include "core/store/sqltext.h"

namespace zel {

std::string_view QuickSearchColumn(int index) {
    if (index < 0 || index >= kQuickSearchColumnCount) return {};
    return kQuickSearchColumns[index];
}

std::string LikeEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A lead byte followed by a valid trail byte is copied as one pair and skips the escape
        // test.
        if (i + 1 < text.size() && Jconvert::IsSjisLead(static_cast<unsigned char>(c)) &&
            Jconvert::IsSjisTrail(static_cast<unsigned char>(text[i + 1]))) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c == kLikeEscape) out += kLikeEscape;
        out += c;
    }
    return out;
}

std::string QuickSearchCondition(std::string_view column, std::string_view text,
                                 bool useIndex) {
    std::string condition;
    if (useIndex) {
        condition = FulltextPrefilter(column, text);
        // An empty prefilter (a column or text the index cannot narrow) leaves the LIKE test
        // alone, without a dangling " and ".
        if (!condition.empty()) condition += " and ";
    }
    condition += column;
    condition += " like ";
    condition += SqlSjisLiteral("%" + LikeEscape(text) + "%");
    condition += " escape '";
    condition += kLikeEscape;
    condition += "'";
    return condition;
}

}  // namespace zel
