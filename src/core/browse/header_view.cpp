/*
 * Reads a message's stored header from the mail table by id and rewrites its line ends so that
 * every line ends in CR LF, as the header view shows it.
 */
#include "core/browse/header_view.h"

#include "core/store/tdm1.h"

namespace zel {

std::optional<std::string> ReadMailHeader(TDM1& dm, std::int64_t id) {
    if (!dm.Connected()) return std::nullopt;
    ScopedRelease release(dm);
    dm.OpenSql("select header from mail where m_id=" + std::to_string(id));
    SqlQuery& q = dm.SQLQuery2();
    if (q.Eof()) return std::nullopt;
    const std::string stored = q.Field(0);
    std::string text;
    text.reserve(stored.size() + stored.size() / 32);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c == '\r' || c == '\n') {
            // A CR directly followed by LF counts as one line end, so "a\r\nb\nc\r" becomes
            // "a\r\nb\r\nc\r\n" and no doubled break appears.
            if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
            text += "\r\n";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace zel
