#pragma once
// Ids that are never used twice: mail ids (m_id), raw attachment file numbers (rowfile) and
// folder ids (dir.d_id) come from table counter, one row per kind holding the next id to give.
// A message deleted leaves its id unused for good, so a list read before the delete, another
// program's cut list or a stale trash list can never name a newer message by it.
//
// The counter's row is the one row every program that stores writes, so it is never held by a
// long transaction: a program takes a block of ids in a short transaction of its own on the
// connection that allocates, and hands them out from memory (TDM1::Ids). Inside a transaction
// of the caller (the server reports one open on the connection) a block would come back to the
// counter if that transaction rolled back while the program still held its ids, so there one
// id alone is taken, in the caller's transaction. Callers that store many rows in one
// transaction reserve what they need before it opens (ReserveIds).
//
// A store made before the counter gets the table when an id is first taken, and each kind
// starts after the largest id stored; the counter never goes below the largest id stored + 1,
// so rows written by a program that still counts from max + 1 are passed over too.

#include <cstdint>
#include <string_view>

#include "core/store/tdm1.h"

namespace zel {

enum class IdKind { Mail = 0, Rowfile = 1, Folder = 2 };

// Made by inittbl.sql for a new store, and when an id is first taken in a store made before it.
extern const std::string_view kCounterTableSql;

// Creates table counter when the store has none yet. Ends any open transaction: call it
// between transactions.
void EnsureCounterTable(TDM1& dm, Conn c);

// The next id of kind for connection c: from the block in hand, else from a new block.
// Throws ZelError when the connection is not open or the counter cannot be read or written.
std::int64_t TakeId(TDM1& dm, Conn c, IdKind kind);

// Whether at least n ids of kind are in hand on c.
bool HasIds(TDM1& dm, Conn c, IdKind kind, std::int64_t n);

// Makes at least n ids of kind be in hand on c, taking a block when fewer are. Call it when no
// transaction is open on c.
void ReserveIds(TDM1& dm, Conn c, IdKind kind, std::int64_t n);

// Gives the ids in hand on c back to the counter where no program took ids after them (the
// counter still stands at the end of the block), so that a program that ends, or a conversation
// that stored few messages, leaves no gap. Never throws; the ids in hand are dropped in any
// case. Does nothing inside a transaction.
void ReturnIds(TDM1& dm, Conn c) noexcept;

}  // namespace zel
