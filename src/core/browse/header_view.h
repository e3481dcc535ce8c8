#pragma once
// The header view: the header block stored with the message (mail.header), looked up by the
// message's id in the store. The header log that receiving appends to is a log only: a header
// line can look like any marker, and ids are used again after the trash is emptied.

#include <cstdint>
#include <optional>
#include <string>

namespace zel {

class TDM1;

// The header block of message id with every line ended by CR LF (a lone LF or CR becomes
// CR LF); nullopt when there is no such row or no connection.
std::optional<std::string> ReadMailHeader(TDM1& dm, std::int64_t id);

}  // namespace zel
