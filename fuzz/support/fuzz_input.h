#pragma once
// Splitting one fuzz input into the pieces a target needs: leading control
// bytes, length-prefixed texts and the rest, so that the fuzzer's mutations
// reach every parameter of the function under test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvex::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return pos_ >= text_.size(); }

  // The next byte, or 0 once the input is used up.
  uint8_t Byte() {
    if (Empty()) return 0;
    return static_cast<uint8_t>(text_[pos_++]);
  }

  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(Byte()) << (8 * i);
    return v;
  }

  // A text of at most `limit` bytes: one length byte, then that many bytes
  // (fewer when the input ends first).
  std::string_view Text(size_t limit = 255) {
    size_t length = Byte();
    if (length > limit) length = limit;
    return Take(length);
  }

  // A text up to the next zero byte (taken off as well), so that seeds stay
  // readable; the rest when there is none.
  std::string_view Field() {
    const size_t end = text_.find('\0', pos_);
    if (end == std::string_view::npos) return Rest();
    std::string_view field = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return field;
  }

  std::string_view Rest() { return Take(text_.size() - pos_); }

 private:
  std::string_view Take(size_t count) {
    if (pos_ >= text_.size()) return {};
    std::string_view taken = text_.substr(pos_, count);
    pos_ += taken.size();
    return taken;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace orvex::fuzz
