/*
 * Small helpers behind the editor's tabs. They name new tabs and subject captions, pack a tab's
 * caret, selection and first line into fixed-width text, and keep a fixed pool of body buffers
 * whose free slots hold a marker. They also keep the list of tabs and the attachment list joined
 * with "|".
 */
#include "core/compose/editor_tabs.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "codec/sjis_bytes.h"

namespace zel::compose {

namespace {

constexpr std::size_t kCaptionBytes = 16;
constexpr std::size_t kViewField = 7;
constexpr char kFreeBuffer[] = "|";

// The number after "New" when the rest of caption is a whole number.
std::optional<long long> NewNumber(std::string_view caption) {
    constexpr std::string_view prefix = "New";
    if (caption.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view rest = caption.substr(prefix.size());
    if (rest.empty()) return std::nullopt;
    long long n = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return n;
}

// Field index occupies bytes index*7 to index*7+6; leading spaces are skipped, and a field that is
// not wholly a number, or lies past the end of text, reads 0.
int ViewField(std::string_view text, std::size_t index) {
    const std::size_t start = index * kViewField;
    if (start >= text.size()) return 0;
    std::string_view piece = text.substr(start, kViewField);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    int n = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (error != std::errc() || end != piece.data() + piece.size()) return 0;
    return n;
}

}  // namespace

// Uses the number of the last "New<n>" caption in list order, not the largest: captions New3, New1
// give New2; no such caption gives New0.
std::string NewTabCaption(const std::vector<std::string>& captions) {
    long long last = -1;
    for (const std::string& caption : captions)
        if (const auto n = NewNumber(caption)) last = *n;
    return "New" + std::to_string(last + 1);
}

// Keeps whole Shift_JIS characters within kCaptionBytes bytes, so a double-byte character that
// would end at byte 17 is dropped and the caption stops at 15 bytes.
std::string SubjectCaption(std::string_view subject) {
    std::size_t end = 0;
    while (end < subject.size()) {
        const bool pair = Jconvert::IsSjisLead(static_cast<unsigned char>(subject[end])) &&
                          end + 1 < subject.size();
        const std::size_t next = end + (pair ? 2 : 1);
        if (next > kCaptionBytes) break;
        end = next;
    }
    return std::string(subject.substr(0, end));
}

std::string FormatViewState(const ViewState& state) {
    char text[64];
    std::snprintf(text, sizeof text, "%7d%7d%7d", state.caret, state.selection, state.firstLine);
    return text;
}

ViewState ParseViewState(std::string_view text) {
    return {ViewField(text, 0), ViewField(text, 1), ViewField(text, 2)};
}

// Every slot starts free, marked by the text "|"; Take clears the first free slot, and Free puts
// the marker back.
BodyBuffers::BodyBuffers() { buffers_.fill(kFreeBuffer); }

std::optional<int> BodyBuffers::Take() {
    for (int i = 0; i < kMaxTabs; ++i)
        if (IsFree(i)) {
            (*this)[i].clear();
            return i;
        }
    return std::nullopt;
}

void BodyBuffers::Free(int index) { (*this)[index] = kFreeBuffer; }

bool BodyBuffers::IsFree(int index) const { return (*this)[index] == kFreeBuffer; }

int BodyBuffers::FreeCount() const {
    int n = 0;
    for (int i = 0; i < kMaxTabs; ++i) n += IsFree(i) ? 1 : 0;
    return n;
}

void TabList::Remove(int index) { tabs_.erase(tabs_.begin() + index); }

void TabList::Move(int from, int to) {
    if (from == to) return;
    // The tab is taken out before it is inserted, so to counts positions in the list without it.
    DraftTab moving = std::move(tabs_.at(static_cast<std::size_t>(from)));
    tabs_.erase(tabs_.begin() + from);
    tabs_.insert(tabs_.begin() + to, std::move(moving));
}

std::vector<std::string> TabList::Captions() const {
    std::vector<std::string> captions;
    for (const DraftTab& tab : tabs_) captions.push_back(tab.caption);
    return captions;
}

std::string AttachmentListText(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        if (!text.empty()) text += '|';
        text += path;
    }
    return text;
}

void RemoveAttachment(std::vector<std::string>& paths, int position) {
    if (position < 0 || position >= static_cast<int>(paths.size())) return;
    paths.erase(paths.begin() + position);
}

std::string AttachmentName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace zel::compose
