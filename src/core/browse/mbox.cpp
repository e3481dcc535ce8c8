/*
 * Writes messages in the mboxrd form and rebuilds a message from stored fields when no original is
 * kept. MboxSender and AsctimeDate give the two words of the separator line, and AppendMboxMessage
 * writes that line, then the message with LF line ends. MessageFromFields gives a CR LF message.
 * Header reading stays within the header block because the callbacks given to ForEachLine return
 * false at the first empty line, which stops it.
 */
#include "core/browse/mbox.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cctype>
#include <cstdio>
#include <vector>

#include "codec/base64.h"
#include "codec/cp932.h"
#include "core/compose/send.h"
#include "core/qtext.h"
#include "core/zelerror.h"

namespace zel {

namespace {

// Used when no usable address is found, and for an empty Return-Path "<>".
constexpr std::string_view kNoSender = "MAILER-DAEMON";

// The lines of text cut at LF, a CR before it dropped; a last line without LF counts too.
template <class Each>
void ForEachLine(std::string_view text, Each&& each) {
    // The loop ends at the text's end, so a final LF adds no empty line: "a\n" gives the single
    // line "a".
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a CR right before the cut is dropped; a CR elsewhere in the line stays.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!each(line)) return;
        start = end + 1;
    }
}

bool StartsWithNoCase(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The unfolded value of the first field name of the header block; nullopt-like "" + found.
bool HeaderField(std::string_view message, std::string_view name, std::string& value) {
    // in is true while inside the matched field, so its folded continuation lines are collected.
    bool found = false, in = false;
    const std::string prefix = std::string(name) + ":";
    ForEachLine(message, [&](std::string_view line) {
        if (line.empty()) return false;
        if (in) {
            // A continuation line is appended with its leading white space; only the line break is
            // dropped.
            if (line.front() == ' ' || line.front() == '\t') {
                value += line;
                return true;
            }
            // The field's first line that is not a continuation ends it, so only the first
            // occurrence counts.
            return false;
        }
        // The prefix includes the colon, so a longer name that starts with the same letters does
        // not match.
        if (StartsWithNoCase(line, prefix)) {
            found = in = true;
            value.assign(line.substr(prefix.size()));
        }
        return true;
    });
    return found;
}

// Accepts only non-empty printable ASCII without spaces, so the sender stays one word of the
// separator line.
bool SenderWord(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

std::string Trimmed(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

bool IsMimeField(std::string_view line) {
    return StartsWithNoCase(line, "Content-") || StartsWithNoCase(line, "MIME-Version:");
}

std::string Utf8OfSjis(std::string_view sjis) {
    const QByteArray utf8 = QString::fromStdU16String(cp932::ToUtf16(sjis)).toUtf8();
    return utf8.toStdString();
}

}  // namespace

std::string MboxSender(std::string_view message) {
    std::string value;
    if (HeaderField(message, "Return-Path", value)) {
        std::string v = Trimmed(value);
        const std::size_t open = v.find('<');
        // close is searched from open so a ">" before the "<" is not used. " <a@b> " gives "a@b",
        // and "<>" gives "", hence MAILER-DAEMON.
        const std::size_t close = v.find('>', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && close != std::string::npos)
            v = v.substr(open + 1, close - open - 1);
        if (v.empty()) return std::string(kNoSender);
        // A Return-Path holding spaces or non-ASCII bytes falls through to From.
        if (SenderWord(v)) return v;
    }
    value.clear();
    if (HeaderField(message, "From", value)) {
        try {
            const std::vector<std::string> addresses = ParseAddressList(Trimmed(value));
            if (!addresses.empty() && SenderWord(addresses.front())) return addresses.front();
        } catch (const ZelError&) {
        }
    }
    return std::string(kNoSender);
}

std::string AsctimeDate(std::string_view sqlDate) {
    QDateTime t =
        QDateTime::fromString(Q(sqlDate.substr(0, 19)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) return "Thu Jan  1 00:00:00 1970";
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = t.date();
    const QTime h = t.time();
    char text[48];
    // dayOfWeek counts from 1 for Monday, which is why kDays starts with Mon. %2d pads the day
    // with a space as asctime does: 6 gives " 6".
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d", kDays[d.dayOfWeek() - 1],
                  kMonths[d.month() - 1], d.day(), h.hour(), h.minute(), h.second(), d.year());
    return text;
}

void AppendMboxMessage(std::string& out, std::string_view message, std::string_view sender,
                       std::string_view asctime) {
    out += "From ";
    out += sender;
    out += ' ';
    out += asctime;
    out += '\n';
    ForEachLine(message, [&](std::string_view line) {
        // A line that is any run of ">" followed by "From " gets one more ">": "From x" becomes
        // ">From x" and ">>From x" becomes ">>>From x". A line of only ">" is left alone.
        const std::size_t arrows = line.find_first_not_of('>');
        if (arrows != std::string_view::npos && line.substr(arrows).starts_with("From "))
            out += '>';
        out += line;
        out += '\n';
        return true;
    });
    // The blank line that separates this message from the next separator.
    out += '\n';
}

std::string MessageFromFields(const StoredMailFields& fields) {
    std::string head;
    if (!fields.header.empty()) {
        // skipping holds while inside a MIME field, so its continuation lines are dropped too.
        bool skipping = false;
        ForEachLine(fields.header, [&](std::string_view line) {
            // The first empty line ends the stored header block.
            if (line.empty()) return false;
            if (line.front() == ' ' || line.front() == '\t') {
                if (!skipping) (head += line) += "\r\n";
                return true;
            }
            skipping = IsMimeField(line);
            if (!skipping) (head += line) += "\r\n";
            return true;
        });
    } else {
        const auto add = [&head](std::string_view name, const std::string& value) {
            // Empty fields are left out rather than written empty.
            if (value.empty()) return;
            head += FoldedHeader(name, value);
        };
        add("From", EncodeAddressList(fields.from, CharsetOf(fields.from)));
        add("To", EncodeAddressList(fields.to, CharsetOf(fields.to)));
        add("Cc", EncodeAddressList(fields.cc, CharsetOf(fields.cc)));
        add("Subject", EncodeUnstructured(fields.subject, CharsetOf(fields.subject)));
        const QDateTime date = QDateTime::fromString(Q(fields.date.substr(0, 19)),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Date is added only when the stored date parses.
        if (date.isValid()) add("Date", S(date.toString(Qt::RFC2822Date)));
    }
    // The MIME fields are always written here because any stored ones were dropped and the body is
    // re-encoded below.
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: text/plain; charset=UTF-8\r\n";
    head += "Content-Transfer-Encoding: base64\r\n\r\n";
    // The body goes from Shift_JIS through UTF-16 to UTF-8, then into base64 lines ended by CR LF.
    std::string body = Jconvert::EncodeBase64R(Utf8OfSjis(fields.body), "\r\n");
    // Makes the message end with a line break.
    if (!body.empty() && body.back() != '\n') body += "\r\n";
    return head + body;
}

}  // namespace zel
