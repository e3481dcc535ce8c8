#include "core/receive/sorting.h"

#include "core/settings/settings_keys.h"
#include "core/texts.h"

namespace zel {

namespace {

// ER_LOCK_DEADLOCK: the server rolled the whole transaction back.
constexpr unsigned kDeadlock = 1213;

// Without blanks and control bytes at either end. No byte of a double-byte Shift_JIS
// character is 0x20 or below, so a character is never cut.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

// " and (" + condition + ")" for a condition, nothing for an empty one.
std::string ConditionClause(const std::string& condition) {
    return condition.empty() ? std::string() : " and (" + condition + ")";
}

}  // namespace

std::optional<SortingRule> ParseSortingRule(std::string_view name, std::string_view value) {
    const std::size_t arrows = value.find(">>");
    if (arrows == std::string_view::npos) return std::nullopt;
    SortingRule rule;
    rule.name = name;
    rule.condition = TrimBlanks(value.substr(0, arrows));
    // "x >> 8" and "x >>8" alike: the blanks around the target are no part of it.
    rule.target = TrimBlanks(value.substr(arrows + 2));
    rule.popup = rule.target.find("pop") != std::string::npos;
    return rule;
}

std::vector<SortingRule> SortingRules(const Settings& settings) {
    std::vector<SortingRule> rules;
    for (const std::string& line : settings.Lines()) {
        const auto name = LineName(line);
        if (!name || !name->starts_with(keys::Div)) continue;
        if (auto rule = ParseSortingRule(*name, LineValue(line))) rules.push_back(*rule);
    }
    return rules;
}

std::optional<int> FolderTarget(std::string_view target) {
    while (!target.empty() && target.front() == ' ') target.remove_prefix(1);
    if (target.empty()) return std::nullopt;
    try {
        return ParseSettingInt(keys::Div, target);
    } catch (const ZelError&) {
        return std::nullopt;
    }
}

SortingOutcome ApplySortingRules(TDM1& dm, const Settings& settings, std::int64_t mailId) {
    SortingOutcome outcome;
    const std::string ofMessage = " from mail where m_id=" + std::to_string(mailId);
    for (const SortingRule& rule : SortingRules(settings)) {
        try {
            if (rule.popup) {
                dm.OpenSql2("select subject" + ofMessage + ConditionClause(rule.condition));
                ScopedRelease release(dm, Conn::Second);
                SqlQuery& q = dm.SQLQuery3();
                if (q.RecordCount() == 1) outcome.popupSubjects.push_back(q.FieldByName("subject"));
                continue;
            }
            const std::optional<int> folder = FolderTarget(rule.target);
            if (!folder) {
                outcome.failures.push_back(
                    {rule.name, text::kSortingTargetNotNumber + (": " + rule.target)});
                continue;
            }
            // The condition is read against this one message; the move names the row by its
            // id alone.
            bool matches = false;
            {
                dm.OpenSql2("select m_id" + ofMessage + ConditionClause(rule.condition));
                ScopedRelease release(dm, Conn::Second);
                SqlQuery& q = dm.SQLQuery3();
                for (; !q.Eof() && !matches; q.Next()) matches = q.FieldAsInt(0) == mailId;
            }
            if (!matches) continue;
            dm.ExecSql2("update mail set d_id=" + std::to_string(*folder) +
                        " where m_id=" + std::to_string(mailId));
            outcome.folder = *folder;
            return outcome;
        } catch (const DbError& error) {
            // A lost connection or a deadlock ended the caller's whole transaction: that is
            // no failure of this rule, and nothing after it may run as if the message stood.
            if (error.IsConnectionFailure() || error.Code() == kDeadlock) throw;
            outcome.failures.push_back({rule.name, error.what()});
        } catch (const ZelError& error) {
            outcome.failures.push_back({rule.name, error.what()});
        }
    }
    return outcome;
}

std::string SortingFailureStatus(const std::vector<SortingFailure>& failures) {
    if (failures.empty()) return {};
    std::string status = std::string(text::kSortingError) + ":";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i) status += ",";
        status += failures[i].rule;
    }
    return status;
}

}  // namespace zel
