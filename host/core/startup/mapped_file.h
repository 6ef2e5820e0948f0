#pragma once
// A whole file mapped read-only into memory for as long as the object lives.
// A file that shrinks while it is mapped faults (SIGBUS) on the pages past its
// new end, so this is only for files nobody changes while they are read (the
// packing tool's own inputs); the host reads files with ReadFileBytes.

#include <cstdint>
#include <span>
#include <string>

namespace orvex {

class MappedFile {
 public:
  // Throws std::system_error when the file cannot be opened, examined or mapped.
  // An empty file maps to an empty span.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> Bytes() const { return {FData, FSize}; }

 private:
  const std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
};

}  // namespace orvex
