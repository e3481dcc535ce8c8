#pragma once
// The message editor's rows in the store: a new row per new tab, saving a tab (over its row,
// as a new row, or into the text file the tab stands for), reading a stored message into a
// tab, and removing the unsaved rows when the editor closes.
//
// Texts are Shift_JIS bytes and go into statements as parameters only; ids and numbers are
// formatted by the program. Store failures throw ZelError with the server's text.

#include <optional>
#include <string>
#include <string_view>

namespace zel {

class TDM1;

struct OutgoingMessage {
    long long folder = 0, state = 3;
    int flag = 0;
    std::string from, to, cc, bcc;
    std::string date;  // "yyyy-mm-dd hh:nn:ss"
    std::string subject;
    int priority = 0;
    std::string body;    // CR LF line breaks
    long long size = 0;  // body byte length
    std::string header;  // the row's header column (a draft's threading lines), ASCII
};

// Inserts a mail row and gives its id, the next of the store's counter (never given twice). A
// row of folder 0 is recorded as this program run's (DeleteUnsavedDrafts), in the same
// transaction. Body and subject are made Shift_JIS first (text that is valid
// Shift_JIS already is kept byte for byte). Throws ZelError (also without a connection, or
// for a date that is not "yyyy-mm-dd hh:nn:ss").
// The header column is stored as EditorHeader(m.header) (templates.h): it tells a row the
// editor wrote from a received one.
long long InsertOutgoingMessage(TDM1& dm, const OutgoingMessage& m);

struct DraftFields {
    std::string from, to, cc, bcc, subject, body;
    std::string header;    // the header column: the tab's threading lines (DraftThreadingHeader)
    std::string textFile;  // a text-file tab: its file (Shift_JIS path); empty for a mail
};

enum class DraftStore { Updated, Copied, WrittenToFile };
struct StoredDraft {
    DraftStore kind;
    long long messageId;  // the tab's message id afterwards
};

// Saves a tab (folder/state: 3/3 to save, 2/4 to send).
// - Text-file tab (textFile set) saved as a draft (any state but 4): the body is written to
//   that file (WrittenToFile); the store is not touched. Sent (state 4), it is recorded in the
//   store like any mail, and the file is left as it is. The subject never makes a text file.
// - The row is sent (state 4), or a template (state 5) is being sent (state 4 asked): a new
//   row with the given folder and state takes the fields (Copied, with the new id); the old
//   row stays as it was.
// - Otherwise the row is rewritten in one statement, its header column included (Updated): a
// template stays state 5 in
//   its folder; a draft saved as a draft stays in the folder it was moved to (folder > 0).
// With source (the message as it was sent), the row's original is kept too (table source,
// made first when the store has none), in the same transaction as the row.
// Everything in the store runs in one transaction. Throws ZelError on any failure (file,
// store, the row gone, no connection); then nothing is half-written.
StoredDraft StoreDraft(TDM1& dm, long long messageId, long long folder, long long state,
                       const DraftFields& fields, const std::string* source = nullptr);

struct StoredMessage {
    std::string subject;
    long long state = 0;
    std::string to, cc, bcc, from, body;
    std::string header;  // the header column as stored
};
// The row of a stored message as a tab opens it; nullopt when there is no row (or no
// connection).
std::optional<StoredMessage> ReadStoredMessage(TDM1& dm, long long messageId);

// Stored messages other than drafts, sent mail and templates (states 3, 4 and 5) open
// read-only.
inline bool OpensReadOnly(long long state) { return state != 3 && state != 4 && state != 5; }

// The rows of folder 0 (tabs never saved) belong to the program run that made them: table
// unsaved keeps each row's owner (TDM1::RunToken) with the time it was made. Made by
// inittbl.sql, and by the first editor row in a store made before it.
extern const std::string_view kUnsavedTableSql;

// Removes the rows of folder 0 this program run made, with their originals, and leaves the
// open tabs of other programs on the same store alone. Rows of a run that is gone (its
// session's lock is free) go too once they are a day old, and so do rows without an owner
// (made by an older program) of that age: a program that ended without closing its editor
// leaves nothing behind for good.
void DeleteUnsavedDrafts(TDM1& dm);

// The current local time as "yyyy-mm-dd hh:nn:ss".
std::string NowText();

}  // namespace zel
