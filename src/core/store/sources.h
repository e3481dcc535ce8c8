#pragma once
// The original of every message: its bytes as the server gave them (after RETR's
// dot-unstuffing) or, for mail stored by sending, as they were sent. One row of table source
// per mail row, compressed in the form of the server's COMPRESS() (four bytes of the
// original length, low byte first, then a zlib stream), so that
//   select uncompress(raw) from source where m_id=12
// gives it back in SQL too. The row goes with its mail row: whoever deletes mail rows deletes
// their sources (DeleteSourcesWhere).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/tdm1.h"

namespace zel {

// Made by inittbl.sql for a new store, and by EnsureSourceTable for a store made before it.
extern const std::string_view kSourceTableSql;

// bytes in the COMPRESS() form; "" for "".
std::string CompressSource(std::string_view bytes);
// The original of a stored value; nullopt when it is not in that form or does not inflate
// to the length it names.
std::optional<std::string> UncompressSource(std::string_view stored);

// Creates the table when the store has none yet.
void EnsureSourceTable(TDM1& dm, Conn c);

// Keeps bytes as the original of message id, replacing one kept before under that id (an id
// used again after its message was deleted).
void StoreSource(TDM1& dm, Conn c, std::int64_t id, std::string_view bytes);
// The same with bytes compressed already (CompressSource), so that compressing can be done
// by another thread than the one that stores.
void StorePackedSource(TDM1& dm, Conn c, std::int64_t id, std::string_view packed);

// The original of message id; nullopt when none is kept (a message stored before originals
// were kept, a sample) or it cannot be read back. A store without the table has none.
std::optional<std::string> ReadSource(TDM1& dm, Conn c, std::int64_t id);

// "delete source from source join mail on source.m_id=mail.m_id where " + condition: run it
// before the statement that deletes the mail rows of the same condition (a condition on
// mail's columns).
std::string DeleteSourcesSql(std::string_view mailCondition);

// Runs DeleteSourcesSql(mailCondition) on connection c and gives the rows deleted; a store
// without the table (made before originals were kept) has nothing to delete and gives 0.
// Inside a transaction the missing table fails that statement alone.
std::int64_t DeleteSources(TDM1& dm, Conn c, std::string_view mailCondition);

}  // namespace zel
