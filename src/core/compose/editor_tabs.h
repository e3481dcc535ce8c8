#pragma once
// The message editor's tabs without the window: the captions of new tabs, the 16-byte
// caption of a subject, the view state text, the 64 body buffers, the tab records in tab
// order with their reordering, and the attachment list of a tab. Texts are Shift_JIS.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::compose {

// The editor holds at most this many tabs (one body buffer each).
inline constexpr int kMaxTabs = 64;

// The caption of a new message's tab: "New" followed by one more than the number of the
// last tab (in tab order) whose caption is "New" and a whole number; "New0" when none is.
std::string NewTabCaption(const std::vector<std::string>& captions);

// A tab's caption for subject: its first 16 bytes. A double-byte character that the limit
// would cut in two is left out whole.
std::string SubjectCaption(std::string_view subject);

// Caret position, selection length and first visible line of the body.
struct ViewState {
    int caret = 0;
    int selection = 0;
    int firstLine = 0;
    bool operator==(const ViewState&) const = default;
};
// The view state of a new tab.
inline constexpr char kNewViewState[] = "000000000000000";
// "%7d%7d%7d": each number right-aligned in 7 places.
std::string FormatViewState(const ViewState& state);
// Reads characters 1-7, 8-14 and 15-21; a piece that is missing or not a number reads 0.
ViewState ParseViewState(std::string_view text);

// One tab's record, kept while another tab is shown.
struct DraftTab {
    int buffer = 0;                         // index of its body buffer
    std::string viewState = kNewViewState;  // FormatViewState
    bool modified = false;
    long long messageId = -1;  // m_id of the tab's mail row
    std::string to, cc, bcc, from, subject;
    bool readOnly = false;
    std::vector<std::string> attachments;  // full paths of the files to attach, in order
    // The text file the tab was opened from (Shift_JIS, absolute); empty for a mail, whatever
    // its subject. Saving writes the body to this file instead of the store.
    std::string textFile;
    // A reply's threading as it goes out: In-Reply-To ("<id>") and References (ids parted by
    // blanks); empty otherwise.
    std::string inReplyTo, references;
    std::string caption;  // the tab strip's text
};

// The 64 body buffers. A free buffer holds exactly "|".
class BodyBuffers {
  public:
    BodyBuffers();
    // Takes the first free buffer (its text becomes empty); nullopt when none is free.
    std::optional<int> Take();
    void Free(int index);
    bool IsFree(int index) const;
    int FreeCount() const;
    std::string& operator[](int index) { return buffers_.at(static_cast<std::size_t>(index)); }
    const std::string& operator[](int index) const {
        return buffers_.at(static_cast<std::size_t>(index));
    }

  private:
    std::array<std::string, kMaxTabs> buffers_;
};

// The tab records in tab order.
class TabList {
  public:
    int Count() const { return static_cast<int>(tabs_.size()); }
    bool Full() const { return Count() >= kMaxTabs; }
    DraftTab& operator[](int index) { return tabs_.at(static_cast<std::size_t>(index)); }
    const DraftTab& operator[](int index) const {
        return tabs_.at(static_cast<std::size_t>(index));
    }
    void Append(DraftTab tab) { tabs_.push_back(std::move(tab)); }
    void Remove(int index);
    // The record at from moves to position to; the ones between shift by one.
    void Move(int from, int to);
    std::vector<std::string> Captions() const;

  private:
    std::vector<DraftTab> tabs_;
};

// ---- A tab's attachment list (full paths) ----
// The paths joined with "|", for display only (a file name may hold "|" itself).
std::string AttachmentListText(const std::vector<std::string>& paths);
// Removes the path at position (0-based); nothing when there is none.
void RemoveAttachment(std::vector<std::string>& paths, int position);
// The file name of a path without its folders.
std::string AttachmentName(std::string_view path);

}  // namespace zel::compose
