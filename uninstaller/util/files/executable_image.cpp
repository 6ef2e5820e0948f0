/*
 * Reads PE and ELF headers to tell how many bytes an executable image covers, and takes a version
 * from the JSON in an ELF file's .note.package section. Callers pass either bytes in memory or a
 * path; both become a ByteSource, so the same parsers serve the two. Header values are treated as
 * possibly damaged: reads are bounds-checked and a failure travels up as nullopt until a public
 * function returns it or turns it into an empty text or -1. ByteSource and Reader only borrow what
 * they read from, so the image or the open file must outlive them.
 */
#include "uninstaller/util/files/executable_image.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "uninstaller/util/paths/os_path.h"

namespace orvex::util {

namespace {

// Name tables and notes are small; a header claiming more is damaged, and
// reading it would only cost memory.
constexpr uint64_t kMaxTableBytes = uint64_t{16} << 20;

// Where image bytes come from: memory, or a file read with pread. A file is
// never mapped: one that shrinks while it is read would fault on the missing
// pages, while a read simply comes back short and counts as a failure.
class ByteSource {
 public:
  // Leaves fd_ at -1, which is how Fetch knows to copy from memory.
  explicit ByteSource(std::span<const uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
  // The descriptor is borrowed, not closed here; the size is fixed at this moment even if the file
  // changes later.
  ByteSource(int fd, uint64_t size) : fd_(fd), size_(size) {}

  uint64_t Size() const { return size_; }

  // Copies `count` bytes at `offset`; false when any of them lies outside the
  // bytes or the file no longer holds them.
  bool Fetch(uint64_t offset, void* out, uint64_t count) const {
    // Comparing with the remaining size avoids offset + count, which could wrap round. With 100
    // bytes, offset 90 and count 20, only 10 remain and the read is refused.
    if (offset > size_ || size_ - offset < count) return false;
    if (fd_ < 0) {
      // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
      if (count > 0) std::memcpy(out, bytes_.data() + offset, static_cast<size_t>(count));
      return true;
    }
    auto* dst = static_cast<uint8_t*>(out);
    uint64_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, dst + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(offset + done));
      // pread may be interrupted by a signal before it has read anything, which is no failure. It
      // may also deliver less than asked for, hence the loop.
      if (got < 0 && errno == EINTR) continue;
      // Zero means the end of the file: it has become shorter since its size was taken.
      if (got <= 0) return false;
      done += static_cast<uint64_t>(got);
    }
    return true;
  }

  std::optional<std::vector<uint8_t>> Bytes(uint64_t offset, uint64_t count) const {
    // Tested before the vector is allocated, so a false size cannot claim the memory first. A
    // count of 0 within the image gives an empty vector, not nullopt.
    if (count > kMaxTableBytes) return std::nullopt;
    std::vector<uint8_t> out(static_cast<size_t>(count));
    if (!Fetch(offset, out.data(), count)) return std::nullopt;
    return out;
  }

 private:
  std::span<const uint8_t> bytes_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Bounds-checked little- or big-endian reads: an offset outside the bytes
// gives nullopt instead of reading past them.
class Reader {
 public:
  Reader(const ByteSource& source, bool big_endian) : source_(source), big_(big_endian) {}

  std::optional<uint64_t> Read(uint64_t offset, unsigned size) const {
    uint8_t raw[8];
    // The size test comes first because raw holds 8 bytes and Fetch does not know its capacity.
    if (size > sizeof raw || !source_.Fetch(offset, raw, size)) return std::nullopt;
    uint64_t value = 0;
    // Takes the most significant byte first. The little-endian bytes 34 12 are read as raw[1],
    // then raw[0], and give 0x1234.
    for (unsigned i = 0; i < size; ++i) value = (value << 8) | raw[big_ ? i : size - 1 - i];
    return value;
  }

 private:
  const ByteSource& source_;
  bool big_;
};

// Offsets and sizes in a damaged header can be anything: sums and products
// that do not fit answer nullopt instead of wrapping round.
std::optional<uint64_t> Add(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}
std::optional<uint64_t> Mul(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}
// Passes a missing value on and refuses one above INT64_MAX, which would turn negative and could
// be mistaken for the -1 of GetImageDataSize.
std::optional<int64_t> AsSize(std::optional<uint64_t> n) {
  if (!n || *n > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(*n);
}

// Holds the header values of both ELF classes widened to 64 bits, so later code needs wide only to
// find field positions and widths.
struct ElfLayout {
  bool wide = false;  // ELFCLASS64
  bool big_endian = false;
  uint64_t phoff = 0, shoff = 0;
  uint64_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0, shstrndx = 0, ehsize = 0;
};

std::optional<ElfLayout> ReadElfLayout(const ByteSource& image) {
  uint8_t ident[16];
  if (!image.Fetch(0, ident, sizeof ident) || ident[0] != 0x7F || ident[1] != 'E' ||
      ident[2] != 'L' || ident[3] != 'F') {
    return std::nullopt;
  }
  if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
  ElfLayout l;
  l.wide = ident[4] == 2;
  l.big_endian = ident[5] == 2;
  const Reader r(image, l.big_endian);
  const unsigned word = l.wide ? 8 : 4;
  // Everything before the entry address has the same layout in both classes. The program header
  // offset is at 32 in a 64-bit file and 28 in a 32-bit one.
  const uint64_t after_entry = 24 + word;  // e_ident, type, machine, version, entry
  const auto phoff = r.Read(after_entry, word);
  const auto shoff = r.Read(after_entry + word, word);
  // Gives 32 + 16 + 4 = 52 for 64-bit and 28 + 8 + 4 = 40 for 32-bit, where the six 16-bit fields
  // start.
  const uint64_t tail = after_entry + 2 * word + 4;  // after e_flags
  const auto ehsize = r.Read(tail, 2);
  const auto phentsize = r.Read(tail + 2, 2);
  const auto phnum = r.Read(tail + 4, 2);
  const auto shentsize = r.Read(tail + 6, 2);
  const auto shnum = r.Read(tail + 8, 2);
  const auto shstrndx = r.Read(tail + 10, 2);
  if (!phoff || !shoff || !ehsize || !phentsize || !phnum || !shentsize || !shnum || !shstrndx) {
    return std::nullopt;
  }
  l.phoff = *phoff;
  l.shoff = *shoff;
  l.ehsize = *ehsize;
  l.phentsize = *phentsize;
  l.phnum = *phnum;
  l.shentsize = *shentsize;
  l.shnum = *shnum;
  l.shstrndx = *shstrndx;
  // Extended numbering: the real counts live in the first section header.
  if (l.shoff != 0 && (l.shnum == 0 || l.shstrndx == 0xFFFF || l.phnum == 0xFFFF)) {
    // Positions of sh_size and sh_link in that header; sh_info follows sh_link directly. They hold
    // the section count, the index of the name table and the program header count, in this order,
    // and each is read only if its 16-bit field carries the marker.
    const auto size_at = Add(l.shoff, l.wide ? 32 : 20);
    const auto link_at = Add(l.shoff, l.wide ? 40 : 24);
    if (!size_at || !link_at) return std::nullopt;
    if (l.shnum == 0) {
      const auto n = r.Read(*size_at, word);
      if (!n) return std::nullopt;
      l.shnum = *n;
    }
    if (l.shstrndx == 0xFFFF) {
      const auto n = r.Read(*link_at, 4);
      if (!n) return std::nullopt;
      l.shstrndx = *n;
    }
    if (l.phnum == 0xFFFF) {
      const auto n = r.Read(*link_at + 4, 4);
      if (!n) return std::nullopt;
      l.phnum = *n;
    }
  }
  return l;
}

struct SectionHeader {
  uint64_t name = 0, type = 0, offset = 0, size = 0;
};

std::optional<SectionHeader> ReadSectionHeader(const Reader& r, const ElfLayout& l,
                                               uint64_t index) {
  const auto relative = Mul(index, l.shentsize);
  const auto at = relative ? Add(l.shoff, *relative) : std::nullopt;
  // The fields read below end within 64 bytes of the entry, so this margin keeps the plain
  // additions from wrapping.
  if (!at || *at > UINT64_MAX - 64) return std::nullopt;
  const unsigned word = l.wide ? 8 : 4;
  const auto name = r.Read(*at, 4);
  const auto type = r.Read(*at + 4, 4);
  // After the name and type come flags and address, two words: 8 + 16 = 24 in the 64-bit layout, 8
  // + 8 = 16 in the 32-bit one.
  const uint64_t offset_at = l.wide ? *at + 24 : *at + 16;
  const auto offset = r.Read(offset_at, word);
  const auto size = r.Read(offset_at + word, word);
  if (!name || !type || !offset || !size) return std::nullopt;
  return SectionHeader{*name, *type, *offset, *size};
}

// The file's descriptor and its size when it was opened.
class ImageFile {
 public:
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO. Anything but a
  // non-empty regular file leaves size_ at 0, so IsOpen says no, while the destructor still closes
  // the descriptor.
  explicit ImageFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      size_ = static_cast<uint64_t>(st.st_size);
    }
  }
  ~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool IsOpen() const { return fd_ >= 0 && size_ > 0; }
  ByteSource Source() const { return ByteSource(fd_, size_); }

 private:
  int fd_;
  uint64_t size_ = 0;
};

std::string VersionFromJson(std::span<const uint8_t> bytes) {
  size_t size = bytes.size();
  while (size > 0 && bytes[size - 1] == 0) --size;  // the JSON text is NUL-terminated
  const char* text = reinterpret_cast<const char*>(bytes.data());
  try {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text, text + size, &root, &errors)) return {};
    // The object test must come first: JsonCpp's lookup by name fails on an array or a number. A
    // missing "version" yields a null value, which is not a string.
    if (!root.isObject() || !root["version"].isString()) return {};
    return root["version"].asString();
  } catch (const std::exception&) {
    // JsonCpp throws for a document nested deeper than its limit.
    return {};
  }
}

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are. Callers pass 32-bit
// sizes, so adding 3 cannot overflow.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

std::optional<int64_t> PeEnd(const ByteSource& image) {
  const Reader r(image, false);
  // The DOS header stores the position of the PE header at this offset. A file too short for it is
  // not a PE image.
  const auto header = r.Read(0x3C, 4);
  if (!header) return std::nullopt;
  const auto signature = r.Read(*header, 4);
  if (!signature || *signature != 0x00004550) return std::nullopt;  // "PE\0\0"
  const auto sections = r.Read(*header + 6, 2);
  const auto alignment = r.Read(*header + 60, 4);
  if (!sections || !alignment) return std::nullopt;
  // The header offset and the counts are at most 32 and 16 bits wide, so
  // these sums cannot overflow.
  uint64_t size = *header + 248 + 40 * *sections;
  // An alignment of 0 would divide by zero: the headers are then taken as
  // they are, unaligned.
  if (*alignment != 0) size = (size + *alignment - 1) / *alignment * *alignment;
  const uint64_t table = *header + 248;
  // Adds the raw size of each section to the rounded headers. A PE header at 128 with 3 sections
  // and an alignment of 512 gives 128 + 248 + 120 = 496, rounded to 512; raw sizes of 4096, 1024
  // and 512 make it 6144.
  for (uint64_t i = 0; i < *sections; ++i) {
    const auto raw_size = r.Read(table + 40 * i + 16, 4);
    if (!raw_size) return std::nullopt;
    size += *raw_size;
  }
  return AsSize(size);
}

std::optional<int64_t> ElfEnd(const ByteSource& image) {
  const auto layout = ReadElfLayout(image);
  if (!layout) return std::nullopt;
  const Reader r(image, layout->big_endian);
  // The end is the furthest point reached by the ELF header, the section header table or a
  // segment's file bytes. With a header of 64, a table of 30 * 64 bytes at 9000 and a segment
  // ending at 7096, it is 10920.
  std::optional<uint64_t> end = layout->ehsize;
  // An offset of 0 means that the file has no section header table, which is valid.
  if (layout->shoff != 0) {
    const auto table = Mul(layout->shnum, layout->shentsize);
    const auto table_end = table ? Add(layout->shoff, *table) : std::nullopt;
    if (!table_end) return std::nullopt;
    end = std::max(*end, *table_end);
  }
  const unsigned word = layout->wide ? 8 : 4;
  for (uint64_t i = 0; i < layout->phnum; ++i) {
    const auto relative = Mul(i, layout->phentsize);
    const auto at = relative ? Add(layout->phoff, *relative) : std::nullopt;
    if (!at || *at > UINT64_MAX - 64) return std::nullopt;
    // p_offset follows p_type (and p_flags in the 64-bit layout); p_filesz
    // follows p_offset, p_vaddr and p_paddr.
    const uint64_t offset_at = layout->wide ? *at + 8 : *at + 4;
    const auto offset = r.Read(offset_at, word);
    const auto file_size = r.Read(offset_at + 3 * word, word);
    if (!offset || !file_size) return std::nullopt;
    const auto segment_end = Add(*offset, *file_size);
    if (!segment_end) return std::nullopt;
    end = std::max(*end, *segment_end);
  }
  return AsSize(end);
}

struct Range {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The first section with the name decides; if its bytes cannot be used, the search does not go on
// to another of that name. A returned range lies within the image, so callers may slice it without
// a further test.
std::optional<Range> FindSection(const ByteSource& image, const std::string& name) {
  const auto layout = ReadElfLayout(image);
  // The index test also covers a file without sections, where 0 >= 0 holds.
  if (!layout || layout->shoff == 0 || layout->shstrndx >= layout->shnum) return std::nullopt;
  const Reader r(image, layout->big_endian);
  const auto names = ReadSectionHeader(r, *layout, layout->shstrndx);
  if (!names) return std::nullopt;
  const auto table_bytes = image.Bytes(names->offset, names->size);
  if (!table_bytes) return std::nullopt;
  const std::string_view table(reinterpret_cast<const char*>(table_bytes->data()),
                               table_bytes->size());
  for (uint64_t i = 0; i < layout->shnum; ++i) {
    const auto section = ReadSectionHeader(r, *layout, i);
    if (!section) return std::nullopt;
    // A name outside the table spoils only this section, so the search continues.
    if (section->name >= table.size()) continue;
    const std::string_view rest = table.substr(section->name);
    // Names end at a NUL. If the last one has none, find gives npos and the rest of the table is
    // the name.
    if (rest.substr(0, rest.find('\0')) != name) continue;
    constexpr uint64_t kNoBits = 8;  // SHT_NOBITS: no bytes in the file
    if (section->type == kNoBits || section->offset > image.Size() ||
        image.Size() - section->offset < section->size) {
      return std::nullopt;
    }
    return Range{section->offset, section->size};
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> PeImageEnd(std::span<const uint8_t> image) {
  // The temporary source lives until the whole expression is done, so the Reader inside PeEnd can
  // refer to it.
  return PeEnd(ByteSource(image));
}

std::optional<int64_t> ElfImageEnd(std::span<const uint8_t> image) {
  return ElfEnd(ByteSource(image));
}

std::optional<std::span<const uint8_t>> FindElfSection(std::span<const uint8_t> image,
                                                       const std::string& name) {
  const auto range = FindSection(ByteSource(image), name);
  if (!range) return std::nullopt;
  // No bytes are copied: the result points into the caller's image and is valid only as long as
  // that is.
  return image.subspan(static_cast<size_t>(range->offset), static_cast<size_t>(range->size));
}

std::string PackageNoteVersion(std::span<const uint8_t> section, bool big_endian) {
  const ByteSource source(section);
  const Reader r(source, big_endian);
  uint64_t at = 0;
  // Each note starts with 12 bytes: name size, descriptor size and type. Fewer remaining bytes end
  // the walk.
  while (at + 12 <= section.size()) {
    const auto name_size = r.Read(at, 4);
    const auto desc_size = r.Read(at + 4, 4);
    if (!name_size || !desc_size) break;
    // Name and descriptor are each padded to 4 bytes. A note at 0 with a name of 4 and a
    // descriptor of 30 has its descriptor at 16, and the next note starts at 16 + 32 = 48.
    const uint64_t desc_at = at + 12 + Align4(*name_size);
    if (desc_at > section.size() || section.size() - desc_at < *desc_size) break;
    // The note's owner and type are not looked at; the first descriptor that parses as JSON with a
    // version text wins.
    const std::string version = VersionFromJson(section.subspan(desc_at, *desc_size));
    if (!version.empty()) return version;
    at = desc_at + Align4(*desc_size);
  }
  // Reached when no note gave a version, also after a damaged size: the section may hold the bare
  // JSON without a note header.
  return VersionFromJson(section);
}

std::wstring GetFileVersion(const std::wstring& path) {
  try {
    // Declared before source, so the descriptor stays open for as long as it is read.
    const ImageFile file(ToOsPath(path));
    if (!file.IsOpen()) return {};
    const ByteSource source = file.Source();
    const auto range = FindSection(source, ".note.package");
    if (!range) return {};
    const auto bytes = source.Bytes(range->offset, range->size);
    uint8_t data_encoding = 0;
    // Byte 5 of the ELF identification names the byte order, and 2 means big-endian. The note's
    // size fields follow the order of the file.
    if (!bytes || !source.Fetch(5, &data_encoding, 1)) return {};
    return Utf8ToWide(PackageNoteVersion(*bytes, data_encoding == 2));
  } catch (const std::exception&) {
    return {};
  }
}

int64_t GetImageDataSize(const std::wstring& path) {
  try {
    const ImageFile file(ToOsPath(path));
    if (!file.IsOpen()) return -1;
    const ByteSource source = file.Source();
    // Both parsers check their own signature, so a file of another kind simply falls through to
    // -1. The size is what the headers claim and is not compared with the length of the file.
    if (const auto pe = PeEnd(source)) return *pe;
    if (const auto elf = ElfEnd(source)) return *elf;
    return -1;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace orvex::util
