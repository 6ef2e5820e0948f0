#pragma once
// A ZIP package read by its central directory alone: the names, sizes and
// places of its entries, without inflating any of them. Each entry can then
// be read on its own when a page first needs it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

// The bytes of a mounted package, kept for the entries read later: an open
// file (its descriptor is owned) or a block of memory.
class PackageSource {
 public:
  // Takes `fd` (closed when the source goes).
  static std::shared_ptr<const PackageSource> OfFile(int fd, std::uint64_t size);
  static std::shared_ptr<const PackageSource> OfMemory(std::vector<std::uint8_t> bytes);
  ~PackageSource();
  PackageSource(const PackageSource&) = delete;
  PackageSource& operator=(const PackageSource&) = delete;

  std::uint64_t Size() const { return FSize; }
  // Copies up to `count` bytes from `offset`; fewer at the end, or where the
  // file has become shorter or unreadable since it was opened.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;

 private:
  PackageSource() = default;
  int FFd = -1;
  std::vector<std::uint8_t> FMemory;
  std::uint64_t FSize = 0;
};

// Where one entry lies: its central directory record (read again, alone,
// when the entry is read) and the size it declares.
struct ZipEntryPlace {
  std::uint64_t RecordOffset = 0;  // in the source
  std::uint32_t RecordSize = 0;
  std::uint64_t ArchiveStart = 0;       // the source offset the archive's own offsets count from
  std::uint64_t DirectoryOffset = 0;    // the central directory's start, archive-relative
  std::uint64_t LocalHeaderOffset = 0;  // archive-relative
  std::uint64_t Size = 0;               // uncompressed, as declared
  bool Encrypted = false;
};

struct ZipDirectoryEntry {
  std::string RawPath;  // as the archive names it (the Unicode path field when valid)
  bool IsFile = false;  // a regular file (not a folder, link or device)
  ZipEntryPlace Place;
};

// Reads the central directory; entries in the order of their data in the
// archive (the order a reader walking the archive meets them). None when the
// package has no central directory this reader can use (no end record, a
// multi-part archive, records that do not parse); the caller then reads the
// package as a stream instead. At most `entryLimit` + 1 entries are read.
std::optional<std::vector<ZipDirectoryEntry>> ReadZipDirectory(const PackageSource& source,
                                                               std::uint64_t entryLimit);

}  // namespace orvex
