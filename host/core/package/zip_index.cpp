/*
 * Lists the entries of a ZIP archive without reading their data. ReadZipDirectory has
 * FindDirectory search the tail of the source for the end record, loads the central directory in
 * one block, and turns each record into an entry with the place needed to read it later. Offsets
 * inside the archive count from its own start, so ArchiveStart is carried along to turn them into
 * source offsets. PackageSource serves bytes alike from memory or a descriptor. A structure that
 * does not add up gives nullopt, not an exception.
 */
#include "host/core/package/zip_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace orvex {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint32_t kUnixSystem = 3;

// ZIP numbers are little-endian and may sit at any address, so they are put together byte by byte:
// 50 4b 01 02 reads as 0x02014b50. Callers check beforehand that the bytes are there.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::uint64_t U64(const std::uint8_t* p) { return U32(p) | (std::uint64_t{U32(p + 4)} << 32); }

// The usual reflected CRC-32, one table lookup per byte; the table is built on the first call.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// A short read counts as failure, so after true all `count` bytes of `out` come from the source.
bool ReadExactly(const PackageSource& source, std::uint64_t offset, std::vector<std::uint8_t>& out,
                 std::size_t count) {
  out.resize(count);
  return source.ReadAt(offset, out.data(), count) == count;
}

struct Directory {
  std::uint64_t Entries = 0;
  std::uint64_t Size = 0;
  std::uint64_t Offset = 0;        // archive-relative
  std::uint64_t ArchiveStart = 0;  // source offset of archive offset 0
};

// Finds the end record (and its 64-bit form) from the end of the package.
std::optional<Directory> FindDirectory(const PackageSource& source) {
  const std::uint64_t size = source.Size();
  if (size < kEndSize) return std::nullopt;
  // The end record is 22 bytes plus a comment of at most 65535, so the last 65557 bytes must
  // contain its start; a smaller package is read whole.
  const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, kEndSize + kMaxComment);
  std::vector<std::uint8_t> tail;
  if (!ReadExactly(source, tailStart, tail, static_cast<std::size_t>(size - tailStart)))
    return std::nullopt;
  // Starts at the last offset where a full record fits and goes backwards down to 0. The size
  // check above guarantees at least 22 bytes, so the subtraction cannot wrap.
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    const std::uint8_t* p = tail.data() + i;
    if (U32(p) != kEndSignature) continue;
    // The signature may also turn up by chance, for instance inside the comment; a match whose
    // stated comment would run past the end is passed over.
    if (i + kEndSize + U16(p + 20) > tail.size()) continue;
    if (U16(p + 4) != 0 || U16(p + 6) != 0) return std::nullopt;  // several parts
    Directory directory{U16(p + 10), U32(p + 12), U32(p + 16), 0};
    std::uint64_t recordStart = tailStart + i;
    // A field with all bits set means that the real value did not fit and stands in the 64-bit
    // record.
    if (directory.Entries == 0xFFFF || directory.Size == 0xFFFFFFFF ||
        directory.Offset == 0xFFFFFFFF) {
      std::vector<std::uint8_t> locator;
      if (recordStart < kEnd64LocatorSize ||
          !ReadExactly(source, recordStart - kEnd64LocatorSize, locator, kEnd64LocatorSize) ||
          U32(locator.data()) != kEnd64LocatorSignature)
        return std::nullopt;
      // The 64-bit end record sits right before its locator; its own offset
      // field is archive-relative, so the position is taken from the locator's.
      if (recordStart < kEnd64LocatorSize + kEnd64Size) return std::nullopt;
      const std::uint64_t end64 = recordStart - kEnd64LocatorSize - kEnd64Size;
      std::vector<std::uint8_t> record;
      if (!ReadExactly(source, end64, record, kEnd64Size) ||
          U32(record.data()) != kEnd64Signature || U32(record.data() + 16) != 0 ||
          U32(record.data() + 20) != 0)
        return std::nullopt;
      directory = {U64(record.data() + 32), U64(record.data() + 40), U64(record.data() + 48), 0};
      // The directory is now followed by the 64-bit record, so the start of the archive has to be
      // worked out from there.
      recordStart = end64;
    }
    // Whatever comes before the archive (a program it was appended to) moves
    // every offset the archive states by the same amount.
    if (directory.Size > recordStart || directory.Offset > recordStart - directory.Size)
      return std::nullopt;
    // The directory is taken to end where the end record starts. With that record at 1500, a size
    // of 300 and a stated offset of 1000, the directory begins at 1200, so the archive starts at
    // 200.
    directory.ArchiveStart = recordStart - directory.Size - directory.Offset;
    return directory;
  }
  return std::nullopt;
}

}  // namespace

// Takes over the descriptor, which the destructor closes; reads are bounded by the size given
// here.
std::shared_ptr<const PackageSource> PackageSource::OfFile(int fd, std::uint64_t size) {
  std::shared_ptr<PackageSource> source(new PackageSource());
  source->FFd = fd;
  source->FSize = size;
  return source;
}

std::shared_ptr<const PackageSource> PackageSource::OfMemory(std::vector<std::uint8_t> bytes) {
  std::shared_ptr<PackageSource> source(new PackageSource());
  // Taken before the move below empties the vector.
  source->FSize = bytes.size();
  source->FMemory = std::move(bytes);
  return source;
}

PackageSource::~PackageSource() {
  if (FFd >= 0) ::close(FFd);
}

std::size_t PackageSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (offset >= FSize) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, FSize - offset));
  if (FFd < 0) {
    std::copy_n(FMemory.data() + offset, count, static_cast<std::uint8_t*>(buffer));
    return count;
  }
  std::size_t got = 0;
  while (got < count) {
    // pread leaves the descriptor's own position alone, so reads do not disturb each other. On an
    // error or an early end of file the count comes back short.
    const ssize_t n = ::pread(FFd, static_cast<char*>(buffer) + got, count - got,
                              static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::optional<std::vector<ZipDirectoryEntry>> ReadZipDirectory(const PackageSource& source,
                                                               std::uint64_t entryLimit) {
  const auto directory = FindDirectory(source);
  if (!directory) return std::nullopt;
  std::vector<std::uint8_t> records;
  if (!ReadExactly(source, directory->ArchiveStart + directory->Offset, records,
                   static_cast<std::size_t>(directory->Size)))
    return std::nullopt;
  std::vector<ZipDirectoryEntry> entries;
  std::size_t at = 0;
  while (at < records.size()) {
    // Stops at one entry over the limit, which is enough for MountZip to see that the limit was
    // passed without listing the rest.
    if (entries.size() > entryLimit) break;  // the caller refuses the package
    if (records.size() - at < kCentralSize) return std::nullopt;
    const std::uint8_t* p = records.data() + at;
    if (U32(p) != kCentralSignature) return std::nullopt;
    const std::size_t nameSize = U16(p + 28), extraSize = U16(p + 30), commentSize = U16(p + 32);
    const std::size_t recordSize = kCentralSize + nameSize + extraSize + commentSize;
    // From here on the name and the extra fields are known to lie inside the block.
    if (records.size() - at < recordSize) return std::nullopt;

    ZipDirectoryEntry entry;
    entry.RawPath.assign(reinterpret_cast<const char*>(p + kCentralSize), nameSize);
    std::uint64_t size = U32(p + 24), compressed = U32(p + 20), local = U32(p + 42);
    const std::uint8_t* extra = p + kCentralSize + nameSize;
    for (std::size_t e = 0; e + 4 <= extraSize;) {
      const std::uint16_t id = U16(extra + e), length = U16(extra + e + 2);
      const std::uint8_t* field = extra + e + 4;
      if (e + 4 + length > extraSize) break;
      if (id == 0x0001) {  // 64-bit sizes and offset, for the fields that overflowed
        std::size_t f = 0;
        // The field holds only the values that overflowed, in this fixed order. If size and local
        // overflowed but compressed did not, size is in bytes 0 to 7 and local in 8 to 15. The
        // compressed size is not used afterwards, but leaving it out would misplace local.
        for (std::uint64_t* value : {&size, &compressed, &local}) {
          if (*value != 0xFFFFFFFF) continue;
          if (f + 8 > length) return std::nullopt;
          *value = U64(field + f);
          f += 8;
        }
      } else if (id == 0x7075 && length >= 5 && field[0] == 1 &&
                 U32(field + 1) == Crc32(p + kCentralSize, nameSize)) {
        // The Unicode path, valid while it still matches the plain name.
        entry.RawPath.assign(reinterpret_cast<const char*>(field + 5), length - 5);
      }
      e += 4 + length;
    }
    const std::uint32_t system = U16(p + 4) >> 8;
    const std::uint32_t external = U32(p + 38);
    std::uint32_t type = (external & 0x10) != 0 ? S_IFDIR : S_IFREG;
    // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF there gives S_IFLNK,
    // so a symbolic link is not a file. Without a mode the folder bit decides, and a trailing "/"
    // overrides both.
    if (system == kUnixSystem && ((external >> 16) & S_IFMT) != 0) type = (external >> 16) & S_IFMT;
    if (nameSize > 0 && p[kCentralSize + nameSize - 1] == '/') type = S_IFDIR;
    entry.IsFile = type == S_IFREG;
    entry.Place = {directory->ArchiveStart + directory->Offset + at,
                   static_cast<std::uint32_t>(recordSize),
                   directory->ArchiveStart,
                   directory->Offset,
                   local,
                   size,
                   (U16(p + 8) & 1) != 0};
    (void)compressed;
    entries.push_back(std::move(entry));
    at += recordSize;
  }
  // Puts the entries in the order their data lies in the archive. This matters for names that
  // differ only in case, because Add lets the later one win; being stable, the sort keeps
  // directory order for equal offsets.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.Place.LocalHeaderOffset < b.Place.LocalHeaderOffset;
  });
  return entries;
}

}  // namespace orvex
