#pragma once
// A read position over one package stream: what a file handle on a package
// entry is. Many readers may share one stream, each with its own position.

#include <cstddef>
#include <cstdint>

#include "host/core/package/package_table.h"

namespace orvex {

class VFStreamReader {
 public:
  enum class Origin { Begin = 0, Current = 1, End = 2 };

  explicit VFStreamReader(VFStream stream) : FStream(std::move(stream)) {}

  std::uint64_t Size() const { return FStream ? FStream->size() : 0; }
  std::uint64_t Position() const { return FPosition; }

  // Copies up to `count` bytes from the position on; returns how many.
  std::size_t Read(void* buffer, std::size_t count);

  // Moves relative to `origin`; a position before the start is refused (-1 and
  // the position unchanged). A position past the end reads nothing.
  std::int64_t Seek(std::int64_t offset, Origin origin);

 private:
  VFStream FStream;
  std::uint64_t FPosition = 0;
};

}  // namespace orvex
