#pragma once
// The condition editor's work apart from its window: what OK does to the settings in the
// modes that edit a family of setting lines, and the SQL test of a template expression.
//
// The editor holds one text at a time; MemoMode says what it is. The window shows the text,
// and on OK hands it here (sorting rules, signatures, SQL test) or to the main window
// (detailed search, folder filter).

#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"

namespace zel {

class TDM1;

enum class MemoMode {
    None,            // the editor has not been opened yet
    SortingRules,    // the Div lines
    DetailedSearch,  // SearchCondition
    HeaderView,      // a message's header block, read only
    FolderFilter,    // the filter of folder FilterFolderId
    Signatures,      // the Sign lines
    SqlTest,         // a template's <#SQL#> expression, tried against the store
};

// The lines of an editor text, cut at LF, CR LF or CR. Empty lines count; a line break at the
// very end starts no further line, so an empty text has no lines.
std::vector<std::string> MemoLines(std::string_view text);

// The family of setting lines a mode edits: "Div" for sorting rules, "Sign" for signatures,
// "" for every other mode.
std::string_view MemoFamily(MemoMode mode);

// The editor's starting text for a family: the value of every line whose name begins with
// prefix, in file order, one per line.
std::string FamilyMemoText(const Settings& settings, std::string_view prefix);

// Deletes every line whose name begins with word (names compared without regard to ASCII
// case: "Sign" takes "sign3" and "Signature" too). Lines without a name stay.
void RemoveSettingLines(Settings& settings, std::string_view word);

// OK in a mode that edits a family: every line whose name begins with the family's word goes
// (lines of other families stay, whatever their values hold), then one entry word + n + "="
// + line is appended per text line, n counting from 0, empty lines included. Other modes
// leave settings alone. Gives true when the settings were rewritten.
bool ApplyMemoToSettings(Settings& settings, MemoMode mode, std::string_view text);

struct SqlTestOutcome {
    enum Kind { SyntaxError, NothingSelected, Value } kind = NothingSelected;
    std::string value;  // Value: the first field of the first row
};

// The statement the SQL test runs: "select " + expression, with " from state" appended when
// the expression does not hold "from" in any letter case.
std::string SqlTestStatement(std::string_view expression);

// Runs SqlTestStatement(expression) on the main connection. A statement the server refuses
// (or any other store error) gives SyntaxError; no row, or no connection, NothingSelected.
SqlTestOutcome RunSqlTest(TDM1& dm, std::string_view expression);

// The text the SQL test shows for an outcome: the value, "文法ｴﾗｰ" or
// "何も選択されませんでした。".
std::string SqlTestMessage(const SqlTestOutcome& outcome);

}  // namespace zel
