#pragma once
// The mail list's commands against the store and the files they write, without a window:
// delete (into the trash, or out of the store inside it), empty the trash with its raw
// attachment files, paste cut messages into a folder, the states, the body's file name and
// writing, and the command line of the application button.
//
// Message ids enter statements only as numbers the program formats itself (IdList), never as
// text taken from a list cell. A command of more than one statement runs them in one
// transaction, so a failure leaves the store as it was. SQL errors propagate as ZelError with
// the server's text; without a connection nothing is sent.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/savefile.h"

namespace zel {

class TDM1;

using MailIds = std::vector<std::int64_t>;

// The trash folder: deleting moves messages here; deleting inside it removes them.
inline constexpr long long kTrashFolderId = 4;

// The ids in decimal joined with "," (no spaces), for "in (" ... ")".
std::string IdList(const MailIds& ids);

namespace mail_sql {
std::string MoveToFolder(long long folderId, const MailIds& ids);  // update mail set d_id=
std::string DeleteMailRows(const MailIds& ids);
// The same rows as a condition on mail's columns, for DeleteSources (which joins mail).
std::string MailRowsCondition(const MailIds& ids);
std::string DeleteAttachmentRows(const MailIds& ids);
std::string SelectRowfiles(const MailIds& ids);
std::string SetState(std::int64_t stateId, const MailIds& ids);
inline constexpr std::string_view kTrashIds = "select m_id from mail where d_id=4";
inline constexpr std::string_view kInTrash = "mail.d_id=4";
// Those of ids that meet condition (none: all), read as the list reads (mail joined with
// state), locked for the rest of the transaction.
std::string SelectShown(const MailIds& ids, std::string_view condition);
inline constexpr std::string_view kStates = "select s_id,name from state";
}  // namespace mail_sql

enum class DeleteResult { Nothing, MovedToTrash, Removed };

// Every command below that takes the ids of listed messages also takes the condition they were
// listed under (ListOutcome::shown; "" for none) and acts only on those of the ids that still
// meet it when it runs, in one transaction. Another program may have moved a message
// meanwhile: a list read before is never a licence to act on a message that left it.

// Delete as the list's command does it, by the selected folder alone (also when the list shows
// search results): in the trash the mail rows, their originals and attachment rows go (their raw files
// stay in TenpDir; emptying the trash removes those), only of messages that are in the trash
// still; elsewhere the messages move to the trash. Nothing is sent for no ids or without a
// connection.
DeleteResult DeleteMail(TDM1& dm, const MailIds& ids, long long selectedFolderId,
                        std::string_view shown = {});

// The ids of every message stored in the trash (d_id 4, whatever the trash folder's filter
// says); none without a connection.
MailIds TrashMailIds(TDM1& dm);

struct EmptyTrashOutcome {
    std::size_t removedRows = 0;  // mail rows deleted
    // Raw attachment files that exist but could not be removed: path + ": " + reason. Their
    // rows are gone all the same; the caller names them to the user.
    std::vector<std::string> keptFiles;
};

// Deletes those of the messages ids that are in the trash still (d_id 4; a message taken out
// of it since TrashMailIds stays) with their originals and attachment rows (one transaction),
// then removes each of their raw files tenpDir + "/" + rowfile; a file that is missing already
// is passed over.
// The rows go first, so a failed statement leaves rows and files as they were.
EmptyTrashOutcome EmptyTrash(TDM1& dm, const MailIds& ids, const std::string& tenpDir);

// Stores folderId as the folder of the messages ids that still meet cutUnder, the condition of
// the list they were cut from. Nothing for no ids or folder 0.
void PasteMail(TDM1& dm, const MailIds& ids, long long folderId, std::string_view cutUnder = {});

struct StateRow {
    std::int64_t id = 0;
    std::string name;
};
// Every row of table state, in the server's order.
std::vector<StateRow> ReadStates(TDM1& dm);
void ChangeMailState(TDM1& dm, const MailIds& ids, std::int64_t stateId,
                     std::string_view shown = {});

// The name the save dialog proposes for a body: subject + ".txt", each of
// " * , / : ; < > ? \ | and NUL turned into "_". Only single-byte characters count: the
// second byte of a double-byte character ("表" is 95 5C) is kept.
std::string SaveBodyFileName(std::string_view subject);

// The file text of the body pane's text (Shift_JIS, lines cut at LF or CR LF): its lines
// ended by CR LF, one line break more at the end.
std::string BodyFileText(std::string_view paneText);

// The command line of the application button (Shift_JIS), split into words for starting
// without a shell (QProcess::splitCommand): blanks separate words, double quotes keep blanks
// inside one word, three double quotes stand for one literal quote. nullopt for an empty or
// blank line.
struct AppCommand {
    QString program;
    QStringList arguments;
};
std::optional<AppCommand> SplitAppCommand(std::string_view commandLine);

// The text of the version box.
std::string VersionText();

}  // namespace zel
