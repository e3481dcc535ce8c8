#pragma once
// Base64 (RFC 2045 section 6.8): the alphabet A-Z a-z 0-9 + / with "=" as the pad.

#include <string>
#include <string_view>

namespace Jconvert {

// data as base64 without line breaks: 4 * ceil(n / 3) characters, the last group padded
// with "=" or "==".
std::string EncodeBase64(std::string_view data);

// As EncodeBase64, with lineBreak (any bytes, possibly empty) written after every 19
// complete groups (76 characters). A final one- or two-byte group is never followed by a
// break, so the result ends with a break exactly when the length is a non-zero multiple of 57.
std::string EncodeBase64R(std::string_view data, std::string_view lineBreak);

// Decodes base64 text group by group. A CR or LF where a group would start is skipped (that
// is where EncodeBase64R puts its breaks). In a group, a third character "=" gives one byte,
// else a fourth "=" two, else three; decoding goes on after a padded group. A final group
// cut short decodes as if padded (two characters give one byte, three give two, one gives
// none). Characters outside the alphabet, "=" in the first two places included, count as 0.
std::string DecodeBase64(std::string_view text);

// Number of meaningful bytes written by the last Base64DecodeBuffer call.
extern int Base64DecodedLength;

// Decodes the NUL-terminated base64 text source, which holds only alphabet and pad
// characters (line breaks removed by the caller), into destination. Every group of four
// characters writes exactly three bytes, pad places as 0; each "=" lowers the meaningful
// length by one, down to 0. A character outside the alphabet counts as 0.
// Returns 0 on success, -1 when source is null, -2 when its length is 0 or not a multiple of
// four (nothing written in either case). Sets Base64DecodedLength (0 on failure).
// REQUIRES: destination holds (strlen(source) / 4) * 3 bytes. Not for concurrent use: the
// length is reported through the shared Base64DecodedLength. The length never goes below 0,
// however many "=" the source holds.
int Base64DecodeBuffer(const char* source, char* destination);

}  // namespace Jconvert
