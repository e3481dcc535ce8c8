/*
 * Converts an HTML text to plain CR LF lines in one forward pass: Run walks the input and hands
 * each "<" to Tag, each "&" to Entity, and blanks and runs of other bytes to the line state. Text,
 * Break and Block share four fields (a pending space, whether the current line is still empty, how
 * many empty lines were just written, and whether a pre is open), and every output byte goes
 * through them. That way, blanks collapse, block tags start lines, and paragraphs get exactly one
 * empty line between them.
 */
#include "core/receive/html_text.h"

#include <cstdint>

#include "codec/charset.h"

namespace zel {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Does html at i begin with the lower-case word w, letter case not mattering?
bool StartsWithNoCase(std::string_view html, std::size_t i, std::string_view w) {
    // Written as a difference so that i + w.size() cannot overflow; i must not exceed html.size().
    if (html.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (Lower(html[i + k]) != w[k]) return false;
    return true;
}

// Where "</" + name ends (after its ">"), searching from i; html.size() when it never comes.
// The search only moves forward, so the whole walk stays linear.
std::size_t SkipToClosing(std::string_view html, std::size_t i, std::string_view name) {
    for (;;) {
        const std::size_t lt = html.find("</", i);
        if (lt == std::string_view::npos) return html.size();
        // The name must be followed by the end of the text or a non-name character, so
        // "</scripts>" does not close a script.
        if (StartsWithNoCase(html, lt + 2, name) &&
            (lt + 2 + name.size() == html.size() || !IsNameChar(html[lt + 2 + name.size()]))) {
            const std::size_t gt = html.find('>', lt);
            return gt == std::string_view::npos ? html.size() : gt + 1;
        }
        // Resumes after this "</", so no byte is searched twice.
        i = lt + 2;
    }
}

struct Named {
    std::string_view name;
    std::uint32_t code;
};

// Code 0 is decoded to nothing, and every 0x20 entry is written as a kept space by Entity.
constexpr Named kEntities[] = {
    {"nbsp", 0x20},    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},
    {"quot", '"'},     {"apos", '\''},     {"copy", 0xA9},     {"reg", 0xAE},
    {"yen", 0xA5},     {"trade", 0x2122},  {"hellip", 0x2026}, {"mdash", 0x2014},
    {"ndash", 0x2013}, {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"ldquo", 0x201C},
    {"rdquo", 0x201D}, {"middot", 0xB7},   {"times", 0xD7},    {"divide", 0xF7},
    {"laquo", 0xAB},   {"raquo", 0xBB},    {"deg", 0xB0},      {"plusmn", 0xB1},
    {"sect", 0xA7},    {"para", 0xB6},     {"bull", 0x2022},   {"larr", 0x2190},
    {"rarr", 0x2192},  {"uarr", 0x2191},   {"darr", 0x2193},   {"euro", 0x20AC},
    {"ensp", 0x20},    {"emsp", 0x20},     {"thinsp", 0x20},   {"zwnj", 0},
    {"zwj", 0},
};

// One Converter serves one Run: Run moves its output away.
class Converter {
  public:
    explicit Converter(std::string_view html) : html_(html) { out_.reserve(html.size() / 2); }

    std::string Run() {
        const std::size_t n = html_.size();
        std::size_t i = 0;
        while (i < n) {
            const char c = html_[i];
            if (c == '<') {
                i = Tag(i);
            } else if (c == '&') {
                i = Entity(i);
            } else if (IsSpace(c)) {
                // Inside pre an LF ends the line, a CR is dropped and any other blank is written
                // as it is. Outside pre blanks only set space_, so a run of them gives at most one
                // space, written before the next text.
                if (pre_) {
                    if (c == '\n')
                        Break();
                    else if (c != '\r')
                        Text(std::string_view(&html_[i], 1));
                } else {
                    space_ = true;
                }
                ++i;
            } else {
                // A run of text at once. The second byte of a double-byte character is never
                // "<", "&" or a blank (they are below 0x40), so the run never splits one.
                std::size_t j = i + 1;
                while (j < n && html_[j] != '<' && html_[j] != '&' && !IsSpace(html_[j])) ++j;
                Text(html_.substr(i, j - i));
                i = j;
            }
        }
        // Ends the last line when it holds text. The loop below then drops trailing line ends two
        // bytes at a time, so "a\r\n\r\n\r\n" becomes "a\r\n".
        if (!out_.empty() && !lineEmpty_) out_ += "\r\n";
        // No empty lines at the end.
        while (out_.size() >= 4 && out_.compare(out_.size() - 4, 4, "\r\n\r\n") == 0)
            out_.resize(out_.size() - 2);
        return std::move(out_);
    }

  private:
    void Text(std::string_view t) {
        // The pending space is written only in the middle of a line, so blanks at a line start
        // vanish.
        if (space_ && !lineEmpty_) out_ += ' ';
        space_ = false;
        out_ += t;
        lineEmpty_ = false;
        blankLines_ = 0;
    }

    // Ends the current line (a <br>).
    void Break() {
        out_ += "\r\n";
        space_ = false;
        // A break on a line that is already empty writes an empty line, counted until the next
        // text.
        if (lineEmpty_) ++blankLines_;
        lineEmpty_ = true;
    }

    // Starts a new line unless at the start of one; with paragraph, leaves one empty line.
    void Block(bool paragraph) {
        space_ = false;
        // Nothing has been written yet, so no empty lines lead the result.
        if (out_.empty()) return;
        if (!lineEmpty_) Break();
        // The second break is skipped when an empty line was just written. For "a</p><p>b", the
        // "</p>" writes "a\r\n\r\n" and the "<p>" adds nothing.
        if (paragraph && blankLines_ == 0) Break();
    }

    std::size_t Tag(std::size_t i) {
        const std::size_t n = html_.size();
        // An unterminated comment drops the rest of the input.
        if (StartsWithNoCase(html_, i, "<!--")) {
            const std::size_t end = html_.find("-->", i + 4);
            return end == std::string_view::npos ? n : end + 3;
        }
        std::size_t j = i + 1;
        const bool closing = j < n && html_[j] == '/';
        if (closing) ++j;
        const std::size_t nameStart = j;
        while (j < n && IsNameChar(html_[j])) ++j;
        // A "<" with neither a name nor "!" or "?" after it is text; "<!DOCTYPE" and "<?xml" are
        // tags with an empty name.
        if (j == nameStart && !(j < n && (html_[j] == '!' || html_[j] == '?'))) {
            Text("<");  // a "<" that opens no tag is text
            return i + 1;
        }
        std::string name;
        // At most 12 letters are kept, enough for every name compared below.
        for (std::size_t k = nameStart; k < j && name.size() < 12; ++k) name += Lower(html_[k]);
        // The end of the tag: the next ">" outside quotes.
        char quote = 0;
        // A quote opens a string in which ">" does not end the tag. A tag that never ends runs to
        // the end of the input.
        for (; j < n; ++j) {
            const char c = html_[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        std::size_t end = j < n ? j + 1 : n;
        // Only an opening tag skips its contents; a lone closing one matches nothing below and is
        // dropped.
        if (!closing && (name == "style" || name == "script" || name == "head" ||
                         name == "title" || name == "noscript"))
            return SkipToClosing(html_, end, name);
        if (name == "br") {
            Break();
        } else if (name == "p" || name == "blockquote" || name == "table" || name == "ul" ||
                   name == "ol" || name == "h1" || name == "h2" || name == "h3" || name == "h4" ||
                   name == "h5" || name == "h6") {
            Block(true);
        } else if (name == "pre") {
            Block(true);
            // An opening pre turns the flag on and any closing pre turns it off; nesting is not
            // counted.
            pre_ = !closing;
        } else if (name == "div" || name == "li" || name == "tr" || name == "hr" ||
                   name == "dt" || name == "dd" || name == "section" || name == "article" ||
                   name == "header" || name == "footer") {
            Block(false);
        } else if (name == "td" || name == "th") {
            // Table cells are parted only by a pending space.
            space_ = true;
        }
        return end;
    }

    std::size_t Entity(std::size_t i) {
        const std::size_t n = html_.size();
        std::size_t j = i + 1;
        std::uint32_t code = 0;
        bool ok = false;
        if (j < n && html_[j] == '#') {
            ++j;
            const bool hex = j < n && (html_[j] == 'x' || html_[j] == 'X');
            if (hex) ++j;
            const std::size_t digits = j;
            // At most 8 digits are read, so code stays within 32 bits (0xFFFFFFFF at most).
            for (; j < n && j - digits < 8; ++j) {
                const char c = html_[j];
                int v;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f')
                    v = Lower(c) - 'a' + 10;
                else
                    break;
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
            }
            ok = j > digits;
        } else {
            const std::size_t nameStart = j;
            while (j < n && IsNameChar(html_[j]) && j - nameStart < 10) ++j;
            const std::string_view name = html_.substr(nameStart, j - nameStart);
            for (const Named& e : kEntities) {
                if (e.name == name) {
                    code = e.code;
                    ok = true;
                    break;
                }
            }
        }
        // Only the "&" is written; the bytes after it are read again as ordinary text.
        if (!ok) {
            Text("&");
            return i + 1;
        }
        // The ";" is optional: "&amp" decodes as well.
        if (j < n && html_[j] == ';') ++j;
        if (code == 0x20 || code == 0xA0) {
            // A kept space: it is not merged with the blanks around it.
            Text(" ");
        } else if (code == '\n') {
            // A decoded LF ends the line; code 0 and CR write nothing.
            Break();
        } else if (code != 0 && code != '\r') {
            char bytes[2];
            const charset::SjisCode s =
                code < 0x80 ? static_cast<charset::SjisCode>(code) : charset::UcsToSjisCode(code);
            const int len = charset::PutSjisChar(bytes, s);
            Text(std::string_view(bytes, static_cast<std::size_t>(len)));
        }
        return j;
    }

    // A view only: the text given to HtmlToText must live until Run returns.
    std::string_view html_;
    std::string out_;
    bool space_ = false;      // blanks met since the last text
    bool lineEmpty_ = true;   // nothing written on the current line yet
    int blankLines_ = 0;      // empty lines written in a row just now
    bool pre_ = false;
};

}  // namespace

std::string HtmlToText(std::string_view html) { return Converter(html).Run(); }

}  // namespace zel
