#include "core/browse/memo.h"

#include "codec/sjis_bytes.h"
#include "core/settings/families.h"
#include "core/settings/settings_keys.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"

namespace zel {

std::vector<std::string> MemoLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // a line has begun and not been ended by a break
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(std::move(line));
    return lines;
}

std::string_view MemoFamily(MemoMode mode) {
    switch (mode) {
        case MemoMode::SortingRules:
            return keys::Div;
        case MemoMode::Signatures:
            return keys::Sign;
        default:
            return {};
    }
}

std::string FamilyMemoText(const Settings& settings, std::string_view prefix) {
    // Joined by line breaks with none after the last value: an empty value in the middle
    // stays a line of its own, while an empty last value is no line (MemoLines).
    const std::vector<std::string> values = FamilyValues(settings, prefix);
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += "\n";
        text += values[i];
    }
    return text;
}

void RemoveSettingLines(Settings& settings, std::string_view word) {
    std::erase_if(settings.Lines(), [word](const std::string& line) {
        const auto name = LineName(line);
        return name && NameStartsWith(*name, word);
    });
}

bool ApplyMemoToSettings(Settings& settings, MemoMode mode, std::string_view text) {
    const std::string_view family = MemoFamily(mode);
    if (family.empty()) return false;
    ReplaceFamily(settings, family, MemoLines(text));
    return true;
}

std::string SqlTestStatement(std::string_view expression) {
    // Look for "from" among single-byte characters only: the trail byte of a double-byte
    // character may look like a letter, and folding it would find words that are not there.
    std::string folded;
    folded.reserve(expression.size());
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const auto b = static_cast<unsigned char>(expression[i]);
        if (Jconvert::IsSjisLead(b) && i + 1 < expression.size()) {
            folded += "\x80\x80";
            ++i;
        } else {
            folded +=
                (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b);
        }
    }
    std::string sql = "select " + std::string(expression);
    if (folded.find("from") == std::string::npos) sql += " from state";
    return sql;
}

SqlTestOutcome RunSqlTest(TDM1& dm, std::string_view expression) {
    SqlTestOutcome outcome;
    try {
        dm.OpenSql(SqlTestStatement(expression));
    } catch (const ZelError&) {
        dm.ReleaseSql();
        outcome.kind = SqlTestOutcome::SyntaxError;
        return outcome;
    }
    if (!dm.SQLQuery2().Eof()) {
        outcome.kind = SqlTestOutcome::Value;
        outcome.value = dm.SQLQuery2().Field(0);
    }
    dm.ReleaseSql();
    return outcome;
}

std::string SqlTestMessage(const SqlTestOutcome& outcome) {
    switch (outcome.kind) {
        case SqlTestOutcome::SyntaxError:
            return text::kSqlTestSyntaxError;
        case SqlTestOutcome::NothingSelected:
            return text::kSqlTestNothingSelected;
        case SqlTestOutcome::Value:
            break;
    }
    return outcome.value;
}

}  // namespace zel
