#pragma once
// Reply, reply to all and forward: a new draft's header fields and body made from a stored
// message. The texts are taken as stored; no address is parsed, split or dropped as a double.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class TDM1;

// A message's place in its thread, as the header values go out: In-Reply-To ("<id>") and
// References (ids parted by single blanks). Empty when there is none.
struct Threading {
    std::string inReplyTo, references;
    bool operator==(const Threading&) const = default;
};

// The threading of a reply to the message whose header block (mail.header, as stored) is
// header: In-Reply-To = its Message-ID; References = its References, or else its In-Reply-To
// when that holds exactly one id, followed by its Message-ID. Nothing when it has no usable
// Message-ID. Only the ids in angle brackets count (a Message-ID without them is taken whole
// when it is one word with an "@"); an id with blanks, control or 8-bit bytes, or longer than
// kMaxMessageIdBytes is passed over. Of more than kMaxReferences ids the first and the last
// ones are kept. Folded lines are read as one; field names are matched without case.
inline constexpr std::size_t kMaxReferences = 20;
inline constexpr std::size_t kMaxMessageIdBytes = 250;
Threading ReplyThreading(std::string_view header);

// A draft keeps its threading in its row's header column as header lines:
// "In-Reply-To: " ... CR LF and "References: " ... CR LF, each only when set.
std::string DraftThreadingHeader(const Threading& threading);
// The threading a draft's stored header lines give back (the same id rules as above).
Threading DraftThreading(std::string_view header);

struct ReplyDraft {
    std::string subject, to, cc, body;     // body: attribution + quoted lines, CR LF
    Threading threading;                   // reply: ReplyThreading of the stored header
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
// - threading (reply and reply to all only): ReplyThreading of the stored header.
// nullopt when the message has no row.
std::optional<ReplyDraft> BuildReply(TDM1& dm, long long messageId, bool toAll, bool forward,
                                     std::string_view tenpDir, std::string_view tempDir);

}  // namespace zel
