#pragma once
// The unique ids (UIDL, RFC 1939 section 7) of the messages an account keeps on its server,
// recorded in table uidl: account name, unique id, the stored message's m_id and the time the
// id was first seen. A recorded message is not downloaded again, and the day count of a kept
// message runs from its first-seen time.
//
// The records of an account are kept under its name, server and user together (UidAccount):
// ids are unique on one server only, and another server's may well repeat them. An account
// renamed, or moved to another server or user, starts afresh: the duplicate test then finds
// the copies stored already.
//
// Every function uses the second connection of TDM1 and throws DbError as it does.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zel {

class TDM1;

// The table, in the same words as inittbl.sql: made by the retrieval when it is missing, so
// a store made before the table existed needs nothing from the user.
extern const std::string_view kUidlTableSql;

// The account column's text: name + "|" + host + "|" + user (no field holds a "|").
std::string UidAccount(const std::string& name, const std::string& host, const std::string& user);

// Whether a unique id can be recorded: 1 to 255 bytes from 0x21 to 0x7E (RFC 1939 allows 1
// to 70). Any other id, and an account text longer than 255 bytes, is left to the
// duplicate test.
bool RecordableUid(std::string_view uid);
bool RecordableAccount(std::string_view account);

// Makes the table when it is missing, then gives the ids recorded for account with the whole
// days since each was first seen (fractions cut off; by the store server's clock).
// Not inside a transaction: making a table ends one.
std::unordered_map<std::string, int> LoadSeenUids(TDM1& dm, const std::string& account);

// Records uid of account for the stored message mId, first seen now. An id recorded already
// keeps its record: false then. Another program's record not committed yet is waited for (on
// one server) or fails this transaction's commit (a cluster), so false is the sign that
// another program stored the message meanwhile.
bool RecordUid(TDM1& dm, const std::string& account, const std::string& uid, std::int64_t mId);

// Removes the records of these ids of account.
void ForgetUids(TDM1& dm, const std::string& account, const std::vector<std::string>& uids);

}  // namespace zel
