#include "core/browse/header_log.h"

#include <fstream>
#include <string_view>

#include "codec/sjis_bytes.h"

namespace zel {

namespace {

// Reads the header log piece by piece; a line end (LF, with a CR before it) ends a piece and
// is not part of it.
class PieceReader {
  public:
    explicit PieceReader(const std::string& path) : in_(path, std::ios::binary) {}
    bool Open() const { return in_.is_open(); }

    // The next piece; false at the end of the file.
    bool Next(std::string& piece) {
        piece.clear();
        if (!line_) {
            if (!std::getline(in_, rest_)) return false;
            if (!rest_.empty() && rest_.back() == '\r') rest_.pop_back();
            pos_ = 0;
            line_ = true;
        }
        std::size_t end = pos_;
        while (end < rest_.size() && end - pos_ < kHeaderLogPiece) {
            const bool lead = Jconvert::IsSjisLead(static_cast<unsigned char>(rest_[end]));
            const std::size_t width = lead && end + 1 < rest_.size() ? 2 : 1;
            if (end - pos_ + width > kHeaderLogPiece) break;
            end += width;
        }
        piece.assign(rest_, pos_, end - pos_);
        pos_ = end;
        if (pos_ >= rest_.size()) line_ = false;  // the line end ends this piece
        return true;
    }

  private:
    std::ifstream in_;
    std::string rest_;     // the line being cut into pieces
    std::size_t pos_ = 0;  // where its next piece starts
    bool line_ = false;    // a line is being cut
};

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string ReadHeaderLog(const std::string& path, std::int64_t mailId) {
    PieceReader reader(path);
    if (!reader.Open()) return {};
    const std::string marker = "**" + std::to_string(mailId) + "**";
    std::string piece;
    bool found = false;
    while (reader.Next(piece)) {
        if (StartsWith(piece, marker)) {
            found = true;
            break;
        }
    }
    if (!found) return {};
    std::string text;
    while (reader.Next(piece) && !StartsWith(piece, "**")) {
        text += piece;
        text += "\r\n";
    }
    return text;
}

}  // namespace zel
