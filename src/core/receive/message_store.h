#pragma once
// Storing a received message: one mail row in folder 1 (received) with state 1 (unread), its
// body in CHAR chunks and its header block, one attachment row and one raw file in TenpDir
// per attachment. All statements go over the second connection of TDM1; a database failure
// throws (DbError) and leaves what was written before it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/receive/message_parse.h"
#include "core/store/tdm1.h"

namespace zel {

class TDM1;

// A stored copy of a message found by the duplicate test.
struct StoredCopy {
    bool found = false;
    std::int64_t id = 0;
    int ageDays = 0;  // whole days from the copy's regdate to now
};

// What StoreMessage needs besides the message.
struct MessageStoreContext {
    TDM1* dm = nullptr;
    std::string tenpDir;  // folder of the raw attachment files
    // The account keeps its mail on the server: the duplicate test runs for every message
    // (it runs for a message with a Message-ID in any case).
    bool keepOnServer = false;
    // The server gave the message a unique id that is not recorded yet: it is a message never
    // stored from this mailbox, so the date-and-subject test does not apply (two messages may
    // share both); the Message-ID test still does.
    bool newUniqueId = false;
    // Keep the message's source in table source.
    bool keepSource = false;
    // Called once the message is stored completely (row, body, attachments), with its id:
    // where the header log and the sorting rules come in.
    std::function<void(std::int64_t id)> stored;
    // When set, gets the number of each attachment file as it is made in tenpDir, so that the
    // caller can remove the files of a message whose rows are rolled back.
    std::vector<std::int64_t>* files = nullptr;
};

struct StoreOutcome {
    // false: the message was stored already (see copy) and nothing was written.
    bool isNew = true;
    // The id the mail row got: the one asked for, or the next free one when another program
    // took it first. 0 when no row was written.
    std::int64_t id = 0;
    StoredCopy copy;
};

// The duplicate test: a stored message with the same date and subject (compared as stored:
// converted to the column's charset, so a byte the store turned into "?" still matches) and,
// when headers
// carries a Message-ID, the same Message-ID in its stored header block.
StoredCopy IsStoredAlready(TDM1& dm, const MessageHeaders& headers);

// Stores a parsed message under id (0: the next id of the store's counter): the mail row (InsertMessage, flag 1 when it has
// attachments, size the body and the attachments' raw contents together), one attachment row
// and raw file per part, and, with ctx.keepSource, its source (StoreSource). Statements run
// on the second connection, in whatever transaction the caller holds. ctx.stored is called
// after the message is stored completely.
StoreOutcome StoreParsed(const ParsedMessage& message, std::int64_t id,
                         const MessageStoreContext& ctx);

// StoreParsed(ParseMessage(source), ...).
StoreOutcome StoreMessage(std::string source, std::int64_t id, const MessageStoreContext& ctx);

// Stores the fields of message id again from message (decoded anew from its source): the
// header fields, date, priority, body and header block and, with withParts, the attachment
// rows and raw files (the new ones written first, then the old rows deleted and, after the
// commit, their raw files), size and flag. d_id and s_id stay. One transaction on the second
// connection; a failure rolls it back and throws.
void ReplaceDecodedMessage(TDM1& dm, std::int64_t id, const ParsedMessage& message, bool withParts,
                           const std::string& tenpDir);

// Inserts the mail row (d_id 1, flag, s_id 1, the header fields, date, priority, body,
// size, regdate now, the header block), then appends the further body chunks. When the
// insert fails because id is taken (a program that counts from the largest id stored took
// it), or id is 0, id becomes the next id of the store's counter (core/store/ids.h). With checkDuplicate the
// duplicate test runs first: a found copy is returned in copy and nothing is written.
// Gives true when the row was written.
bool InsertMessage(TDM1& dm, std::int64_t& id, std::string_view body, std::int64_t size,
                   const MessageHeaders& headers, bool checkDuplicate, StoredCopy& copy,
                   int flag = 0);

// Inserts an attachment row for message id with the next rowfile of the store's counter
// (never given twice) and gives that rowfile. With a tenpDir the raw file is created there,
// empty and readable by the user alone, as the number's claim: a number whose file exists
// already (a file left behind) is passed over for the next one.
// The statements go over conn (the second connection, as receiving uses).
std::int64_t AddAttachmentRow(TDM1& dm, std::int64_t id, std::string_view name,
                              std::string_view encoding, const std::string& tenpDir = {},
                              Conn conn = Conn::Second);

// Writes bytes into the raw file tenpDir + "/" + rowfile (created or replaced, mode 0600) and
// waits until they are on disk, so that the commit recording the row comes after. False when
// the file cannot be written; the row stays and opening the attachment finds no file.
bool WriteAttachmentFile(const std::string& tenpDir, std::int64_t rowfile, std::string_view bytes);

}  // namespace zel
