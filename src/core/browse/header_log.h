#pragma once
// Reading the header log back for the header view. Receiving appends, for every stored
// message, a marker line "**" + id + "**", the message's header lines as received and an
// empty line (each line ended by CR LF) to TempDir + "/header.log".

#include <cstddef>
#include <cstdint>
#include <string>

namespace zel {

// Longest piece of a line the header view shows on one line of its own.
inline constexpr std::size_t kHeaderLogPiece = 79;

// The header block of message id from the log at path (Shift_JIS bytes, as retrieval opens
// it): the file is read in pieces, each ending at a line end or after kHeaderLogPiece bytes
// (a double-byte character is never cut in two: the piece then ends one byte earlier), so a
// longer line gives several pieces. The pieces after the first one that begins with
// "**" + id + "**", up to the next piece that begins with "**" or the end of the file, each
// followed by CR LF. Only the first block of that id counts. "" when the file cannot be
// read or holds no such marker.
std::string ReadHeaderLog(const std::string& path, std::int64_t mailId);

}  // namespace zel
