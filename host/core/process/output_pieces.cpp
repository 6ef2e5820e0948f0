#include "host/core/process/output_pieces.h"

#include <stdexcept>
#include <utility>

namespace orvex::process {
namespace {

// How many bytes the character starting with `lead` has; 0 for a byte that
// cannot start one (a continuation byte or one never used in UTF-8).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t CompleteUtf8Prefix(std::string_view bytes) {
  const std::size_t size = bytes.size();
  // A character is at most four bytes long, so only the last three can be
  // the unfinished start of one.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if (IsContinuation(c)) continue;
    const std::size_t length = SequenceLength(c);
    // A lead byte whose character would need more bytes than there are.
    return length > back ? size - back : size;
  }
  return size;
}

std::string OutputPieceCutter::Take(std::string_view fresh) {
  if (fresh.size() > Room()) throw std::length_error("output piece longer than its room");
  held_.append(fresh);
  std::size_t cut = utf8_ ? CompleteUtf8Prefix(held_) : held_.size();
  std::string piece = held_.substr(0, cut);
  held_.erase(0, cut);
  return piece;
}

std::string OutputPieceCutter::Finish() { return std::exchange(held_, std::string()); }

}  // namespace orvex::process
