#pragma once
// Reply, reply to all and forward: a new draft's header fields and body made from a stored
// message. The texts are taken as stored; no address is parsed, split or dropped as a double.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class TDM1;

struct ReplyDraft {
    std::string subject, to, cc, body;     // body: attribution + quoted lines, CR LF
    std::vector<std::string> attachments;  // forward: paths of the extracted files
    std::vector<std::string> missing;      // forward: names of attachments that gave no file
};

// - subject: "Re: " (reply) or "Fwd: " (forward) + the stored subject, also when it holds one.
// - reply: To = Reply-To, or From when Reply-To is empty. To all: Cc = the stored Cc, and
//   "," + From is appended to To, then "," + the stored To when the stored To differs from
//   the reply address (exact text comparison). Forward: To and Cc empty.
// - body: From + " wrote:" CR LF CR LF, then ">" + line + CR LF for each stored body line.
// - forward: each attachment (in the store's order) is written from its raw file in tenpDir
//   under its own name into a new folder of its own, NewExtractionFolder(tempDir, "forward")
//   (so that attachments of one name, or two forwards of one message, never share a file);
//   its path goes to attachments, or its name to missing when no file was written.
// nullopt when the message has no row.
std::optional<ReplyDraft> BuildReply(TDM1& dm, long long messageId, bool toAll, bool forward,
                                     std::string_view tenpDir, std::string_view tempDir);

}  // namespace zel
