#pragma once
// Internal to the codec: an output byte string written through a raw pointer. A converter
// asks for room once per block of input (Reserve) and then stores bytes without checks.

#include <cstddef>
#include <cstring>
#include <string>

namespace codec {

class OutBuffer {
  public:
    explicit OutBuffer(std::size_t expected) {
        s_.resize(expected < 64 ? 64 : expected);
        p_ = s_.data();
        end_ = p_ + s_.size();
    }

    // REQUIRES: nothing. Afterwards at least n bytes may be stored through Put*.
    void Reserve(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) >= n) return;
        std::size_t used = p_ - s_.data();
        std::size_t want = s_.size() * 2;
        if (want < used + n) want = used + n;
        s_.resize(want);
        p_ = s_.data() + used;
        end_ = s_.data() + s_.size();
    }

    void Put(unsigned char b) { *p_++ = static_cast<char>(b); }
    void Put(unsigned char a, unsigned char b) {
        p_[0] = static_cast<char>(a);
        p_[1] = static_cast<char>(b);
        p_ += 2;
    }
    void Put(unsigned char a, unsigned char b, unsigned char c) {
        p_[0] = static_cast<char>(a);
        p_[1] = static_cast<char>(b);
        p_[2] = static_cast<char>(c);
        p_ += 3;
    }
    // REQUIRES: n bytes reserved.
    void Append(const char* data, std::size_t n) {
        std::memcpy(p_, data, n);
        p_ += n;
    }

    std::string Finish() {
        s_.resize(p_ - s_.data());
        return std::move(s_);
    }

  private:
    std::string s_;
    char* p_;
    char* end_;
};

// The same interface writing over its own source, for conversions whose output never passes
// their read position (each character gives no more bytes than it takes, written after it is
// read). Reserve is free; Append may overlap its source.
class InPlaceOut {
  public:
    explicit InPlaceOut(std::string& text) : s_(text), p_(text.data()) {}

    void Reserve(std::size_t) {}
    void Put(unsigned char b) { *p_++ = static_cast<char>(b); }
    void Put(unsigned char a, unsigned char b) {
        p_[0] = static_cast<char>(a);
        p_[1] = static_cast<char>(b);
        p_ += 2;
    }
    void Append(const char* data, std::size_t n) {
        if (data != p_) std::memmove(p_, data, n);
        p_ += n;
    }
    void Finish() { s_.resize(p_ - s_.data()); }

  private:
    std::string& s_;
    char* p_;
};

// Input blocks: converters reserve output for this many input bytes at a time.
inline constexpr std::size_t kBlock = 4096;

}  // namespace codec
