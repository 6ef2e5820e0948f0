/*
 * Gives a package stream file-like reading: Read copies from the current position and advances it,
 * and Seek moves it, even past the end.
 */
#include "host/core/package/stream_reader.h"

#include <algorithm>
#include <cstring>

namespace orvex {

std::size_t VFStreamReader::Read(void* buffer, std::size_t count) {
  const std::uint64_t size = Size();
  if (FPosition >= size || count == 0) return 0;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - FPosition));
  std::memcpy(buffer, FStream->data() + FPosition, n);
  FPosition += n;
  return n;
}

std::int64_t VFStreamReader::Seek(std::int64_t offset, Origin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case Origin::Begin:
      base = 0;
      break;
    case Origin::Current:
      base = static_cast<std::int64_t>(FPosition);
      break;
    case Origin::End:
      base = static_cast<std::int64_t>(Size());
      break;
  }
  // Checked before the sum is formed: from position 10, an offset of -11 returns -1 and leaves
  // FPosition at 10, while -10 moves to 0.
  if ((offset < 0 && base < -offset) || (offset > 0 && base > INT64_MAX - offset)) return -1;
  FPosition = static_cast<std::uint64_t>(base + offset);
  return static_cast<std::int64_t>(FPosition);
}

}  // namespace orvex
