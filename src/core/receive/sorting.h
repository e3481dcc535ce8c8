#pragma once
// Sorting rules: the Div lines of zel.ini, applied to a message right after it is stored.
//
// A rule is "condition >> target". The condition is an SQL boolean expression over the
// columns of mail, written by the user (empty matches every message); a target holding
// "pop" announces the message in the pop-up window, any other target is a folder id. Rules
// run in the order of their lines; the first folder rule that matches moves the message and
// ends the walk, so pop-up rules after it are not evaluated.
//
// A rule that fails (the server rejects its condition, its target is not a whole number, the
// connection is not open) counts as not matching and is reported in the outcome: the message
// stays stored, and retrieval must not fetch and store it a second time because of a rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"
#include "core/store/tdm1.h"

namespace zel {

struct SortingRule {
    std::string name;       // the setting's name, e.g. "Div0"
    std::string condition;  // trimmed; empty matches every message
    std::string target;     // the text after ">>" without surrounding blanks
    bool popup = false;     // target contains "pop"
};

// The rule of one Div value, or nullopt when the value holds no ">>" (no rule). The
// condition is the text before the first ">>", the target the text after it, each without
// surrounding blanks: "x >> 5" and "x>>5" are the same rule.
std::optional<SortingRule> ParseSortingRule(std::string_view name, std::string_view value);

// Every rule of settings in file order: the lines whose name begins with "Div" exactly as
// written (upper-case D), values without ">>" passed over.
std::vector<SortingRule> SortingRules(const Settings& settings);

// A folder target as a folder id: leading spaces, an optional sign and decimal digits that
// fit an int, nothing else. nullopt otherwise (an empty target included).
std::optional<int> FolderTarget(std::string_view target);

struct SortingFailure {
    std::string rule;     // the setting's name
    std::string message;  // the server's text, or why the target was refused (Shift_JIS)
};

struct SortingOutcome {
    // The folder a rule moved the message to; nullopt when no folder rule matched (it
    // stays where it was stored, folder 1).
    std::optional<int> folder;
    // The subject once for every pop-up rule that matched, in rule order: each is one
    // entry of the pop-up list.
    std::vector<std::string> popupSubjects;
    std::vector<SortingFailure> failures;
};

// Applies the rules of settings to message mailId on the second connection.
// Each condition runs only inside a query that reads the one message ("select ... from mail
// where m_id=" + id + " and (" + condition + ")"); a folder rule whose query gives the
// message then moves that row alone by its id. So a condition never widens a move to other
// messages, whatever its parentheses. A failing rule is noted and the next one runs; only a
// lost connection or a deadlock (DbError), which ended the caller's transaction, is thrown.
SortingOutcome ApplySortingRules(TDM1& dm, const Settings& settings, std::int64_t mailId);

// The status piece that reports failed rules: "振り分けｴﾗｰ:" + the rules' names joined by
// ","; "" when there are none.
std::string SortingFailureStatus(const std::vector<SortingFailure>& failures);

}  // namespace zel
