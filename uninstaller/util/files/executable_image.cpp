#include "uninstaller/util/files/executable_image.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "uninstaller/util/paths/os_path.h"

namespace {

// Bounds-checked little- or big-endian reads: an offset outside the bytes
// gives nullopt instead of reading past them.
class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, bool big_endian) : bytes_(bytes), big_(big_endian) {}

  std::optional<uint64_t> Read(uint64_t offset, unsigned size) const {
    if (offset > bytes_.size() || bytes_.size() - offset < size) return std::nullopt;
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
      const uint64_t byte = bytes_[static_cast<size_t>(offset) + (big_ ? i : size - 1 - i)];
      value = (value << 8) | byte;
    }
    return value;
  }

 private:
  std::span<const uint8_t> bytes_;
  bool big_;
};

struct ElfLayout {
  bool wide = false;  // ELFCLASS64
  bool big_endian = false;
  uint64_t phoff = 0, shoff = 0;
  uint64_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0, shstrndx = 0, ehsize = 0;
};

std::optional<ElfLayout> ReadElfLayout(std::span<const uint8_t> image) {
  if (image.size() < 16 || image[0] != 0x7F || image[1] != 'E' || image[2] != 'L' ||
      image[3] != 'F') {
    return std::nullopt;
  }
  if ((image[4] != 1 && image[4] != 2) || (image[5] != 1 && image[5] != 2)) return std::nullopt;
  ElfLayout l;
  l.wide = image[4] == 2;
  l.big_endian = image[5] == 2;
  const Reader r(image, l.big_endian);
  const unsigned word = l.wide ? 8 : 4;
  const uint64_t after_entry = 24 + word;  // e_ident, type, machine, version, entry
  const auto phoff = r.Read(after_entry, word);
  const auto shoff = r.Read(after_entry + word, word);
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
    const uint64_t size_at = l.shoff + (l.wide ? 32 : 20);
    const uint64_t link_at = l.shoff + (l.wide ? 40 : 24);
    const uint64_t info_at = link_at + 4;
    if (l.shnum == 0) {
      const auto n = r.Read(size_at, word);
      if (!n) return std::nullopt;
      l.shnum = *n;
    }
    if (l.shstrndx == 0xFFFF) {
      const auto n = r.Read(link_at, 4);
      if (!n) return std::nullopt;
      l.shstrndx = *n;
    }
    if (l.phnum == 0xFFFF) {
      const auto n = r.Read(info_at, 4);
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
  const uint64_t at = l.shoff + index * l.shentsize;
  const unsigned word = l.wide ? 8 : 4;
  const auto name = r.Read(at, 4);
  const auto type = r.Read(at + 4, 4);
  const uint64_t offset_at = l.wide ? at + 24 : at + 16;
  const auto offset = r.Read(offset_at, word);
  const auto size = r.Read(offset_at + word, word);
  if (!name || !type || !offset || !size) return std::nullopt;
  return SectionHeader{*name, *type, *offset, *size};
}

class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        data_ = static_cast<const uint8_t*>(data);
        size_ = static_cast<size_t>(st.st_size);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool IsOpen() const { return data_ != nullptr; }
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

std::string VersionFromJson(std::span<const uint8_t> bytes) {
  size_t size = bytes.size();
  while (size > 0 && bytes[size - 1] == 0) --size;  // the JSON text is NUL-terminated
  const char* text = reinterpret_cast<const char*>(bytes.data());
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text, text + size, &root, &errors)) return {};
  if (!root.isObject() || !root["version"].isString()) return {};
  return root["version"].asString();
}

uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

}  // namespace

std::optional<int64_t> PeImageEnd(std::span<const uint8_t> image) {
  const Reader r(image, false);
  const auto header = r.Read(0x3C, 4);
  if (!header) return std::nullopt;
  const auto signature = r.Read(*header, 4);
  if (!signature || *signature != 0x00004550) return std::nullopt;  // "PE\0\0"
  const auto sections = r.Read(*header + 6, 2);
  const auto alignment = r.Read(*header + 60, 4);
  if (!sections || !alignment) return std::nullopt;
  uint64_t size = *header + 248 + 40 * *sections;
  // An alignment of 0 would divide by zero: the headers are then taken as
  // they are, unaligned.
  if (*alignment != 0) size = (size + *alignment - 1) / *alignment * *alignment;
  const uint64_t table = *header + 248;
  for (uint64_t i = 0; i < *sections; ++i) {
    const auto raw_size = r.Read(table + 40 * i + 16, 4);
    if (!raw_size) return std::nullopt;
    size += *raw_size;
  }
  return static_cast<int64_t>(size);
}

std::optional<int64_t> ElfImageEnd(std::span<const uint8_t> image) {
  const auto layout = ReadElfLayout(image);
  if (!layout) return std::nullopt;
  const Reader r(image, layout->big_endian);
  uint64_t end = layout->ehsize;
  if (layout->shoff != 0) end = std::max(end, layout->shoff + layout->shnum * layout->shentsize);
  const unsigned word = layout->wide ? 8 : 4;
  for (uint64_t i = 0; i < layout->phnum; ++i) {
    const uint64_t at = layout->phoff + i * layout->phentsize;
    // p_offset follows p_type (and p_flags in the 64-bit layout); p_filesz
    // follows p_offset, p_vaddr and p_paddr.
    const uint64_t offset_at = layout->wide ? at + 8 : at + 4;
    const auto offset = r.Read(offset_at, word);
    const auto file_size = r.Read(offset_at + 3 * word, word);
    if (!offset || !file_size) return std::nullopt;
    end = std::max(end, *offset + *file_size);
  }
  return static_cast<int64_t>(end);
}

std::optional<std::span<const uint8_t>> FindElfSection(std::span<const uint8_t> image,
                                                       const std::string& name) {
  const auto layout = ReadElfLayout(image);
  if (!layout || layout->shoff == 0 || layout->shstrndx >= layout->shnum) return std::nullopt;
  const Reader r(image, layout->big_endian);
  const auto names = ReadSectionHeader(r, *layout, layout->shstrndx);
  if (!names || names->offset > image.size() || image.size() - names->offset < names->size) {
    return std::nullopt;
  }
  const std::string_view table(reinterpret_cast<const char*>(image.data() + names->offset),
                               names->size);
  for (uint64_t i = 0; i < layout->shnum; ++i) {
    const auto section = ReadSectionHeader(r, *layout, i);
    if (!section) return std::nullopt;
    if (section->name >= table.size()) continue;
    const std::string_view rest = table.substr(section->name);
    if (rest.substr(0, rest.find('\0')) != name) continue;
    constexpr uint64_t kNoBits = 8;  // SHT_NOBITS: no bytes in the file
    if (section->type == kNoBits || section->offset > image.size() ||
        image.size() - section->offset < section->size) {
      return std::nullopt;
    }
    return image.subspan(section->offset, section->size);
  }
  return std::nullopt;
}

std::string PackageNoteVersion(std::span<const uint8_t> section, bool big_endian) {
  const Reader r(section, big_endian);
  uint64_t at = 0;
  while (at + 12 <= section.size()) {
    const auto name_size = r.Read(at, 4);
    const auto desc_size = r.Read(at + 4, 4);
    if (!name_size || !desc_size) break;
    const uint64_t desc_at = at + 12 + Align4(*name_size);
    if (desc_at > section.size() || section.size() - desc_at < *desc_size) break;
    const std::string version = VersionFromJson(section.subspan(desc_at, *desc_size));
    if (!version.empty()) return version;
    at = desc_at + Align4(*desc_size);
  }
  return VersionFromJson(section);
}

std::wstring GetFileVersion(const std::wstring& path) {
  const MappedFile file(ToOsPath(path));
  if (!file.IsOpen()) return {};
  const auto section = FindElfSection(file.Bytes(), ".note.package");
  if (!section) return {};
  const bool big_endian = file.Bytes()[5] == 2;
  return Utf8ToWide(PackageNoteVersion(*section, big_endian));
}

int64_t GetImageDataSize(const std::wstring& path) {
  const MappedFile file(ToOsPath(path));
  if (!file.IsOpen()) return -1;
  if (const auto pe = PeImageEnd(file.Bytes())) return *pe;
  if (const auto elf = ElfImageEnd(file.Bytes())) return *elf;
  return -1;
}
