#include "core/compose/mail_encoding.h"

#include <vector>

#include "codec/base64.h"
#include "codec/cp932.h"
#include "codec/iso2022_out.h"

namespace zel {
namespace {

// The longest header line RFC 5322 asks for, and the longest it allows.
constexpr std::size_t kLineWanted = 78;
constexpr std::size_t kLineLimit = 998;
// The longest encoded word: RFC 2047 allows 75; a word this short still fits on a header's
// first line after "Subject: " or "Reply-To: ", where folding would put a blank before the
// value.
constexpr std::size_t kWordLimit = 68;

bool Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool HalfWidthKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

// The length of the character at s[i]: a Shift_JIS pair, a half-width katakana with the
// voiced or semi-voiced mark that joins it, or one byte.
std::size_t CharLength(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (i + 1 >= s.size()) return 1;
    const auto next = static_cast<unsigned char>(s[i + 1]);
    if (Lead(b)) return 2;
    if (HalfWidthKana(b) && (next == 0xDE || next == 0xDF)) return 2;
    return 1;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Bytes that may not stand in a header as they are.
bool NeedsWords(std::string_view token) {
    if (token.find("=?") != std::string_view::npos) return true;
    for (char ch : token) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7F) return true;
    }
    return false;
}

std::string Payload(std::string_view sjis, MailCharset charset) {
    return charset == MailCharset::Iso2022Jp ? charset::SjisToIso2022Jp(sjis) : SjisToUtf8(sjis);
}

// The text as encoded words parted by single blanks, each at most kWordLimit characters,
// cut between characters only.
std::string Words(std::string_view sjis, MailCharset charset) {
    const std::string prefix = std::string("=?") + CharsetName(charset) + "?B?";
    // Base64 gives 4 characters for each 3 bytes or part of 3.
    const std::size_t maxPayload = (kWordLimit - prefix.size() - 2) / 4 * 3;
    std::string out;
    auto flush = [&](std::string_view piece) {
        if (piece.empty()) return;
        if (!out.empty()) out += ' ';
        out += prefix + Jconvert::EncodeBase64(Payload(piece, charset)) + "?=";
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < sjis.size();) {
        const std::size_t n = CharLength(sjis, i);
        // A word's payload is short: encoding it again for each character stays linear.
        if (i > start && Payload(sjis.substr(start, i + n - start), charset).size() > maxPayload) {
            flush(sjis.substr(start, i - start));
            start = i;
        }
        i += n;
    }
    flush(sjis.substr(start));
    return out;
}

// Line breaks as blanks: a header value is one line until it is folded.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// RFC 5322 specials: an ASCII name holding one goes as a quoted string.
bool HasSpecials(std::string_view s) {
    for (char c : s)
        if (std::string_view("()<>[]:;@\\,.\"").find(c) != std::string_view::npos) return true;
    return false;
}

std::string QuotedString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && Blank(s[b])) ++b;
    while (e > b && Blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Walks an address text character by character (Shift_JIS pairs whole, and a backslash with
// the character it escapes inside quoted strings and comments): each(i, n, plain) for each,
// plain when it is one byte outside quoted strings and comments and none of their quotes or
// brackets. Stops when each gives false.
template <class Each>
void ForEachAddressChar(std::string_view s, Each&& each) {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = CharLength(s, i);
        const char c = s[i];
        bool plain = false;
        if (n == 1) {
            if (c == '\\' && (quoted || depth > 0) && i + 1 < s.size())
                n = 1 + CharLength(s, i + 1);
            else if (quoted)
                quoted = c != '"';
            else if (depth > 0)
                depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            else if (c == '"')
                quoted = true;
            else if (c == '(')
                depth = 1;
            else
                plain = true;
        }
        if (!each(i, n, plain)) return;
        i += n;
    }
}

// The pieces of an address list: split at "," and ";" outside quoted strings, comments and
// angle brackets, reading Shift_JIS pairs whole (a trail byte may be "\" or "@").
std::vector<std::string> Pieces(std::string_view s) {
    std::vector<std::string> out(1);
    bool angle = false;
    ForEachAddressChar(s, [&](std::size_t i, std::size_t n, bool plain) {
        const char c = s[i];
        if (plain && c == '<') {
            angle = true;
        } else if (plain && c == '>') {
            angle = false;
        } else if (plain && !angle && (c == ',' || c == ';')) {
            out.emplace_back();
            return true;
        }
        out.back().append(s.substr(i, n));
        return true;
    });
    return out;
}

bool Has8Bit(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// A display name for the header: words, a quoted string or itself.
std::string Phrase(std::string_view name, MailCharset charset) {
    if (NeedsWords(name)) return Words(name, charset);
    if (HasSpecials(name)) return QuotedString(name);
    return std::string(name);
}

// The name of a quoted string, its backslashes undone.
std::string Unquoted(std::string_view s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::string(s);
    std::string out;
    const std::string_view inner = s.substr(1, s.size() - 2);
    for (std::size_t i = 0; i < inner.size();) {
        const std::size_t n = CharLength(inner, i);
        if (n == 1 && inner[i] == '\\' && i + 1 < inner.size()) {
            ++i;
            continue;
        }
        out.append(inner.substr(i, n));
        i += n;
    }
    return out;
}

// One piece of an address list, encoded.
std::string AddressPiece(std::string_view raw, MailCharset charset) {
    const std::string piece = Trimmed(raw);
    if (piece.empty()) return {};
    // The first "<" outside quoted strings and comments starts the address.
    std::size_t lt = std::string::npos;
    ForEachAddressChar(piece, [&](std::size_t i, std::size_t, bool plain) {
        if (plain && piece[i] == '<') lt = i;
        return lt == std::string::npos;
    });
    if (lt != std::string::npos) {
        std::string address = piece.substr(lt);
        // Text after the address (a comment) cannot hold 8-bit bytes.
        if (Has8Bit(address)) {
            const std::size_t gt = address.find('>');
            if (gt != std::string::npos) address.resize(gt + 1);
        }
        const std::string name = Unquoted(Trimmed(piece.substr(0, lt)));
        if (name.empty()) return address;
        return Phrase(name, charset) + " " + address;
    }
    if (!Has8Bit(piece)) return piece;
    // No angle brackets and 8-bit text: the name is everything but the one ASCII token that
    // holds "@" (comments' brackets dropped).
    std::vector<std::string> tokens;
    {
        std::string token;
        for (std::size_t i = 0; i < piece.size();) {
            const std::size_t n = CharLength(piece, i);
            if (n == 1 && Blank(piece[i])) {
                if (!token.empty()) tokens.push_back(token);
                token.clear();
            } else {
                token.append(piece.substr(i, n));
            }
            i += n;
        }
        if (!token.empty()) tokens.push_back(token);
    }
    std::string address, name;
    for (const std::string& t : tokens) {
        if (address.empty() && !Has8Bit(t) && t.find('@') != std::string::npos && t[0] != '(') {
            address = t;
            continue;
        }
        if (!name.empty()) name += ' ';
        name += t;
    }
    std::string bare;
    for (char c : name)
        if (c != '(' && c != ')') bare += c;
    // Brackets were dropped byte by byte: a Shift_JIS trail byte is never "(" or ")".
    bare = Trimmed(bare);
    if (address.empty()) return Words(bare, charset);
    if (bare.empty()) return address;
    return Phrase(bare, charset) + " <" + address + ">";
}

// The UTF-8 character at s[i]: its lead byte and the continuation bytes that follow.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    std::size_t n = 1;
    while (i + n < s.size() && n < 4 && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80 &&
           static_cast<unsigned char>(s[i]) >= 0xC0)
        ++n;
    return n;
}

}  // namespace

const char* CharsetName(MailCharset charset) {
    return charset == MailCharset::Iso2022Jp ? "ISO-2022-JP" : "UTF-8";
}

MailCharset CharsetOf(std::string_view sjis) {
    return charset::FitsIso2022Jp(sjis) ? MailCharset::Iso2022Jp : MailCharset::Utf8;
}

std::string SjisToUtf8(std::string_view sjis) {
    const std::u16string text = cp932::ToUtf16(sjis);
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string EncodeUnstructured(std::string_view sjis, MailCharset charset) {
    const std::string text = OneLine(sjis);
    // (blanks, token) pairs.
    struct Unit {
        std::string blanks, token;
        bool words;
    };
    std::vector<Unit> units;
    for (std::size_t i = 0; i < text.size();) {
        Unit u;
        while (i < text.size() && Blank(text[i])) u.blanks += text[i++];
        // A blank is never a Shift_JIS trail byte: the bytes can be scanned as they are.
        while (i < text.size() && !Blank(text[i])) u.token += text[i++];
        u.words = NeedsWords(u.token) || u.token.size() > kLineWanted - 2;
        units.push_back(std::move(u));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size();) {
        out += units[i].blanks;
        if (!units[i].words || units[i].token.empty()) {
            out += units[i].token;
            ++i;
            continue;
        }
        std::string run = units[i].token;
        std::size_t j = i + 1;
        for (; j < units.size() && units[j].words && !units[j].token.empty(); ++j)
            run += units[j].blanks + units[j].token;
        out += Words(run, charset);
        i = j;
    }
    return out;
}

std::string EncodeAddressList(std::string_view sjis, MailCharset charset) {
    std::string out;
    for (const std::string& piece : Pieces(OneLine(sjis))) {
        const std::string encoded = AddressPiece(piece, charset);
        if (encoded.empty()) continue;
        if (!out.empty()) out += ", ";
        out += encoded;
    }
    return out;
}

std::string FoldedHeader(std::string_view name, std::string_view value) {
    const std::string text = OneLine(value);
    std::string out(name);
    out += ':';
    std::size_t line = out.size();
    bool first = true;
    for (std::size_t i = 0; i < text.size() || first;) {
        std::string blanks;
        while (i < text.size() && Blank(text[i])) blanks += text[i++];
        std::size_t end = i;
        while (end < text.size() && !Blank(text[end])) ++end;
        std::string_view token = std::string_view(text).substr(i, end - i);
        i = end;
        if (first && blanks.empty()) blanks = " ";
        first = false;
        if (token.empty()) {
            // Blanks at the end of the value.
            if (line + blanks.size() <= kLineWanted) {
                out += blanks;
                line += blanks.size();
            }
            continue;
        }
        // Never right after the colon: readers would keep the blank of the fold.
        if (line + blanks.size() + token.size() > kLineWanted && line > name.size() + 1) {
            out += "\r\n";
            line = 0;
        }
        if (blanks.size() + token.size() > kLineLimit) blanks = " ";
        out += blanks;
        line += blanks.size();
        // A word longer than any line is cut: nothing else keeps a line within the limit.
        while (line + token.size() > kLineLimit) {
            const std::size_t room = kLineLimit - line;
            out.append(token.substr(0, room));
            out += "\r\n ";
            line = 1;
            token.remove_prefix(room);
        }
        out += token;
        line += token.size();
    }
    out += "\r\n";
    return out;
}

std::string CrLfText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

EncodedBody EncodeBody(std::string_view sjisBody, MailCharset charset) {
    const std::string lines = CrLfText(sjisBody);
    if (charset == MailCharset::Iso2022Jp) return {charset::SjisToIso2022Jp(lines), "7bit"};
    const std::string utf8 = SjisToUtf8(lines);
    std::string base64 = Jconvert::EncodeBase64R(utf8, "\r\n");
    if (!base64.empty() && base64.back() != '\n') base64 += "\r\n";
    std::string qp = QuotedPrintable(utf8);
    if (qp.size() <= base64.size()) return {std::move(qp), "quoted-printable"};
    return {std::move(base64), "base64"};
}

std::string QuotedPrintable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("\r\n", start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        std::size_t column = 0;
        for (std::size_t i = 0; i < line.size();) {
            const std::size_t n = Utf8Length(line, i);
            std::string unit;
            for (std::size_t k = i; k < i + n; ++k) {
                const auto c = static_cast<unsigned char>(line[k]);
                const bool atEnd = k + 1 == line.size();
                const bool literal =
                    (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atEnd);
                const bool from = k == 0 && c == 'F' && line.substr(0, 5) == "From ";
                if (literal && !from) {
                    unit += static_cast<char>(c);
                } else {
                    unit += '=';
                    unit += kHex[c >> 4];
                    unit += kHex[c & 15];
                }
            }
            // Room for the "=" of a soft line break.
            if (column + unit.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += unit;
            column += unit.size();
            i += n;
        }
        if (last) break;
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

}  // namespace zel
