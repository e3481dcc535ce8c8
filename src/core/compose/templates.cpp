#include "core/compose/templates.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "codec/sjis_bytes.h"
#include "core/browse/memo.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"

namespace zel {

namespace {

constexpr std::string_view kPromptStart = "<#=";
constexpr std::string_view kFieldStart = "<#";
constexpr std::string_view kFieldEnd = "#>";

// A value put into the text, [begin, end). Empty values are kept too: text that met at an
// emptied field was never side by side in the template, so no marker is read across it.
struct Span {
    std::size_t begin;
    std::size_t end;
    bool operator==(const Span&) const = default;
};

// Builds an expression's statement text from the template's pieces and the values between
// them. A value becomes one text literal, CONVERT(CHAR(...) USING sjis) ('' when empty),
// so only digits of it reach the statement. A value the template wrote inside a quoted
// string takes that string's place when the string holds nothing else ('<#=name#>'); inside
// a longer string ('%<#=name#>%') the string is cut around it and joined again with concat,
// so the template's string keeps its meaning.
class StatementText {
  public:
    void Template(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (Jconvert::IsSjisLead(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
                Add(text.substr(i, 2));
                ++i;
            } else if (quote_ == 0) {
                if (c == '\'' || c == '"') {
                    quote_ = c;
                    stringStart_ = out_.size();
                    values_ = 0;
                    others_ = false;
                }
                out_ += c;
            } else if (c == '\\') {
                // A backslash escapes the next byte; one left before a value escapes nothing
                // of the template's and stays a backslash.
                Add(i + 1 < text.size() ? text.substr(i, 2) : std::string_view("\\\\"));
                ++i;
            } else if (c == quote_ && i + 1 < text.size() && text[i + 1] == quote_) {
                Add(text.substr(i, 2));
                ++i;
            } else if (c == quote_) {
                out_ += c;
                quote_ = 0;
                CloseString();
            } else {
                Add(text.substr(i, 1));
            }
        }
    }

    void Value(std::string_view value) {
        lastLiteral_ =
            value.empty() ? std::string("''") : "CONVERT(" + SqlChar(value) + " USING sjis)";
        if (quote_ == 0) {
            out_ += lastLiteral_;
            return;
        }
        if (values_++ == 0) out_.insert(stringStart_, "concat(");
        out_ += std::string(1, quote_) + "," + lastLiteral_ + "," + std::string(1, quote_);
    }

    std::string Finish() { return std::move(out_); }

  private:
    // Template text inside a string.
    void Add(std::string_view text) {
        out_ += text;
        if (quote_ != 0) others_ = true;
    }

    // After the closing quote of a string that held values.
    void CloseString() {
        if (values_ == 0) return;
        if (values_ == 1 && !others_) {
            out_.replace(stringStart_, std::string::npos, lastLiteral_);  // just the value
        } else {
            out_ += ')';
        }
        values_ = 0;
    }

    std::string out_;
    char quote_ = 0;               // the quote of the string being read, 0 outside strings
    std::size_t stringStart_ = 0;  // where that string begins in out_
    int values_ = 0;               // values inside that string
    bool others_ = false;          // template text inside that string
    std::string lastLiteral_;
};

// The text being expanded with the places of the values inserted so far. Markers are
// searched in the template's own text only.
class FieldText {
  public:
    explicit FieldText(std::string& text) : s_(text) {}

    const std::string& Text() const { return s_; }

    // The first occurrence of marker at or after from that lies wholly in template text.
    std::size_t Find(std::string_view marker, std::size_t from) const {
        for (std::size_t p = s_.find(marker, from); p != std::string::npos;
             p = s_.find(marker, p + 1))
            if (IsTemplate(p, marker.size())) return p;
        return std::string::npos;
    }

    // Replaces every occurrence of the field at [start, start + len) by value, from the left;
    // an occurrence counts when its bytes and the values inside it are the same.
    void ReplaceEvery(std::size_t start, std::size_t len, const std::string& value) {
        const std::string field = s_.substr(start, len);
        const std::vector<Span> layout = Layout(start, len);
        for (std::size_t q = s_.find(field); q != std::string::npos;) {
            if (IsTemplate(q, kFieldStart.size()) && IsTemplate(q + len - kFieldEnd.size(), 2) &&
                Layout(q, len) == layout) {
                Replace(q, len, value);
                q = s_.find(field, q + value.size());
            } else {
                q = s_.find(field, q + 1);
            }
        }
    }

    // The expression of the field whose markers stand at start and end, as statement text:
    // the template's text as it stands, each run of inserted values as one text literal.
    std::string Expression(std::size_t start, std::size_t end) const {
        StatementText out;
        std::size_t copied = start + kFieldStart.size();  // template text before this is out
        const std::vector<Span> spans = Inside(start, end + kFieldEnd.size() - start, false);
        for (std::size_t k = 0; k < spans.size();) {
            const std::size_t runBegin = spans[k].begin;
            std::size_t runEnd = spans[k].end;
            for (++k; k < spans.size() && spans[k].begin == runEnd; ++k) runEnd = spans[k].end;
            out.Template(std::string_view(s_).substr(copied, runBegin - copied));
            out.Value(std::string_view(s_).substr(runBegin, runEnd - runBegin));
            copied = runEnd;
        }
        out.Template(std::string_view(s_).substr(copied, end - copied));
        return out.Finish();
    }

  private:
    // Whether [pos, pos + len) is template text: no value overlaps it and none was inserted
    // between two of its bytes.
    bool IsTemplate(std::size_t pos, std::size_t len) const {
        for (const Span& v : values_) {
            if (v.begin >= pos + len) break;
            if (v.begin == v.end ? v.begin > pos : v.end > pos) return false;
        }
        return true;
    }

    // The values within [start, start + len): those of a field exclude empty values on its
    // edges, which lie outside it. relative: positions counted from start.
    std::vector<Span> Inside(std::size_t start, std::size_t len, bool relative = true) const {
        std::vector<Span> spans;
        for (const Span& v : values_) {
            if (v.begin < start || v.end > start + len) continue;
            if (v.begin == v.end && (v.begin == start || v.begin == start + len)) continue;
            spans.push_back(relative ? Span{v.begin - start, v.end - start} : v);
        }
        return spans;
    }
    std::vector<Span> Layout(std::size_t start, std::size_t len) const {
        return Inside(start, len);
    }

    void Replace(std::size_t start, std::size_t len, const std::string& value) {
        const std::vector<Span> inner = Inside(start, len, false);
        std::erase_if(values_, [&](const Span& v) {
            return std::find(inner.begin(), inner.end(), v) != inner.end();
        });
        for (Span& v : values_) {
            if (v.begin >= start + len) {
                v.begin = v.begin - len + value.size();
                v.end = v.end - len + value.size();
            }
        }
        values_.push_back({start, start + value.size()});
        std::sort(values_.begin(), values_.end(), [](const Span& a, const Span& b) {
            return std::tie(a.begin, a.end) < std::tie(b.begin, b.end);
        });
        s_.replace(start, len, value);
    }

    std::string& s_;
    std::vector<Span> values_;  // sorted by begin, then end; never overlapping
};

// The first column of the first row of the expression's statement, "" without a row.
std::string ExpressionValue(TDM1& dm, const std::string& statement) {
    dm.OpenSql(statement);
    ScopedRelease release(dm);
    if (!dm.SQLQuery2().Active()) throw ZelError(kNotConnectedMessage);
    return dm.SQLQuery2().Eof() ? std::string() : dm.SQLQuery2().Field(0);
}

}  // namespace

bool ReplaceAllOccurrences(std::string& text, std::string_view find, std::string_view replacement) {
    if (find.empty()) return false;
    bool replaced = false;
    for (std::size_t p = text.find(find); p != std::string::npos;
         p = text.find(find, p + replacement.size())) {
        text.replace(p, find.size(), replacement);
        replaced = true;
    }
    return replaced;
}

std::string ExpressionStatement(std::string_view expression) {
    return SqlTestStatement(expression);
}

ExpandResult ExpandTemplate(TDM1& dm, std::string& text, const PromptFn& ask,
                            const ConfirmFn& confirm) {
    FieldText t(text);
    // Prompt fields: each asked once, its answer put in every occurrence.
    for (std::size_t start; (start = t.Find(kPromptStart, 0)) != std::string::npos;) {
        const std::size_t inner = start + kPromptStart.size();
        const std::size_t end = t.Find(kFieldEnd, inner);
        if (end == std::string::npos) return ExpandResult::UnmatchedMarker;
        const std::string answer = ask(t.Text().substr(inner, end - inner));
        t.ReplaceEvery(start, end + kFieldEnd.size() - start, answer);
    }
    // Expression fields, the prompts' answers inside them as text literals.
    std::set<std::string> confirmed;
    if (confirm) {
        std::vector<std::string> statements;
        for (std::size_t from = 0, start;
             (start = t.Find(kFieldStart, from)) != std::string::npos;) {
            const std::size_t end = t.Find(kFieldEnd, start + kFieldStart.size());
            if (end == std::string::npos) break;
            std::string statement = ExpressionStatement(t.Expression(start, end));
            if (confirmed.insert(statement).second) statements.push_back(std::move(statement));
            from = end + kFieldEnd.size();
        }
        if (!statements.empty() && !confirm(statements)) return ExpandResult::Declined;
    }
    for (std::size_t start; (start = t.Find(kFieldStart, 0)) != std::string::npos;) {
        const std::size_t inner = start + kFieldStart.size();
        const std::size_t end = t.Find(kFieldEnd, inner);
        if (end == std::string::npos) return ExpandResult::UnmatchedMarker;
        const std::string statement = ExpressionStatement(t.Expression(start, end));
        if (confirm && !confirmed.contains(statement)) return ExpandResult::Declined;
        const std::string value = ExpressionValue(dm, statement);
        t.ReplaceEvery(start, end + kFieldEnd.size() - start, value);
    }
    return ExpandResult::Done;
}

bool WrittenInEditor(std::string_view header) { return header.ends_with("\r\n"); }

std::string EditorHeader(std::string_view header) {
    if (header.empty()) return "\r\n";
    std::string out(header);
    if (!out.ends_with("\r\n")) out += "\r\n";
    return out;
}

}  // namespace zel
