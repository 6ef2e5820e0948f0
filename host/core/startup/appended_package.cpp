/*
 * Splits an executable file into its image and whatever was appended to it, working only from the
 * sizes recorded in the image's own headers. The file is read whole, its end is computed by the PE
 * rule or else by the ELF rule, and the bytes after that end are copied out as the package. Header
 * fields go through one bounds-checked reader, and ELF ends that would overflow are held at the
 * largest value, so they land past the file and yield no package.
 */
#include "host/core/startup/appended_package.h"

#include <algorithm>

#include "host/core/startup/file_bytes.h"

namespace orvex {
namespace {

// Reads an unsigned little- or big-endian field, or nullopt when it is not
// wholly inside the file.
std::optional<std::uint64_t> ReadField(std::span<const std::uint8_t> file, std::uint64_t offset,
                                       unsigned width, bool bigEndian) {
  // The offset is tested first so that the subtraction cannot wrap below zero.
  if (offset > file.size() || file.size() - offset < width) return std::nullopt;
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    // The bytes 12 34 read as 0x3412 in little-endian order and as 0x1234 in big-endian order.
    const unsigned shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    value |= std::uint64_t{file[offset + i]} << shift;
  }
  return value;
}

// Saturating: an end that overflows lies past any real file.
std::uint64_t AddEnd(std::uint64_t offset, std::uint64_t size) {
  return offset > UINT64_MAX - size ? UINT64_MAX : offset + size;
}
std::uint64_t TableEnd(std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize) {
  // Checked by division before multiplying, since a wrapped product would look like a small table.
  // Three entries of 56 bytes at offset 64 end at 232.
  if (entrySize != 0 && count > UINT64_MAX / entrySize) return UINT64_MAX;
  return AddEnd(offset, count * entrySize);
}

// Holds the two choices that decide how an ELF file is read, and answers each field's place for
// them. The entry minimums cover all the fields read below.
struct ElfLayout {
  bool wide;  // 64-bit
  bool bigEndian;
  // Field offsets and widths that differ between the classes.
  std::uint64_t Word() const { return wide ? 8 : 4; }
  std::uint64_t HeaderSize() const { return wide ? 0x40 : 0x34; }
  std::uint64_t PhOff() const { return wide ? 0x20 : 0x1C; }
  std::uint64_t ShOff() const { return wide ? 0x28 : 0x20; }
  std::uint64_t Sizes() const { return wide ? 0x34 : 0x28; }  // e_ehsize, then the counts
  std::uint64_t PhEntryMin() const { return wide ? 56 : 32; }
  std::uint64_t ShEntryMin() const { return wide ? 64 : 40; }
  std::uint64_t PhOffsetField() const { return wide ? 8 : 4; }
  std::uint64_t PhFileSizeField() const { return wide ? 32 : 16; }
  std::uint64_t ShOffsetField() const { return wide ? 24 : 16; }
  std::uint64_t ShSizeField() const { return wide ? 32 : 20; }
  std::uint64_t ShInfoField() const { return wide ? 44 : 28; }
};

constexpr std::uint32_t kSectionNoBits = 8;
constexpr std::uint64_t kPhNumExtended = 0xFFFF;

}  // namespace

std::optional<std::uint32_t> PeImageEnd(std::span<const std::uint8_t> file) {
  const auto peHeader = ReadField(file, 0x3C, 4, false);
  if (!peHeader) return std::nullopt;
  // Widened to 64 bits, so adding the field offsets below cannot wrap even for a header offset
  // near 4 GiB.
  const std::uint64_t pe = *peHeader;
  const auto signature = ReadField(file, pe, 4, false);
  if (!signature || *signature != 0x00004550) return std::nullopt;  // "PE\0\0"
  const auto magic = ReadField(file, pe + 0x18, 2, false);
  if (!magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
  const auto headers = ReadField(file, pe + 0x54, 4, false);
  const auto code = ReadField(file, pe + 0x1C, 4, false);
  const auto initialized = ReadField(file, pe + 0x20, 4, false);
  const auto uninitialized = ReadField(file, pe + 0x24, 4, false);
  if (!headers || !code || !initialized || !uninitialized) return std::nullopt;
  // Added in 64 bits, then cut to the low 32: 0x400 + 0x1000 + 0x200 + 0 gives 0x1600, while a
  // total of 0x100000100 gives 0x100.
  return static_cast<std::uint32_t>(*headers + *code + *initialized + *uninitialized);
}

std::optional<std::uint64_t> ElfImageEnd(std::span<const std::uint8_t> file) {
  if (file.size() < 16 || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') {
    return std::nullopt;
  }
  if ((file[4] != 1 && file[4] != 2) || (file[5] != 1 && file[5] != 2)) return std::nullopt;
  // Class 2 is 64-bit and data encoding 2 is big-endian; the check above leaves 1 as the only
  // other value for either.
  const ElfLayout elf{file[4] == 2, file[5] == 2};
  const auto field = [&](std::uint64_t offset, std::uint64_t width) {
    return ReadField(file, offset, static_cast<unsigned>(width), elf.bigEndian);
  };
  const auto phoff = field(elf.PhOff(), elf.Word());
  const auto shoff = field(elf.ShOff(), elf.Word());
  // Five 16-bit fields follow one another here, hence the steps of two bytes.
  const auto ehsize = field(elf.Sizes(), 2);
  const auto phentsize = field(elf.Sizes() + 2, 2);
  const auto phnumField = field(elf.Sizes() + 4, 2);
  const auto shentsize = field(elf.Sizes() + 6, 2);
  const auto shnumField = field(elf.Sizes() + 8, 2);
  if (!phoff || !shoff || !ehsize || !phentsize || !phnumField || !shentsize || !shnumField) {
    return std::nullopt;
  }
  std::uint64_t phnum = *phnumField;
  std::uint64_t shnum = *shnumField;
  // Must come before the first section header is read for the extended counts. A section offset of
  // 0 means there is no table, and its entry size is then ignored.
  if (*shoff != 0 && *shentsize < elf.ShEntryMin()) return std::nullopt;
  // Extended numbering keeps the real counts in the first section header.
  if (*shoff != 0 && (shnum == 0 || phnum == kPhNumExtended)) {
    const auto first = *shoff;
    if (shnum == 0) {
      const auto count = field(first + elf.ShSizeField(), elf.Word());
      if (!count) return std::nullopt;
      shnum = *count;
    }
    if (phnum == kPhNumExtended) {
      const auto count = field(first + elf.ShInfoField(), 4);
      if (!count) return std::nullopt;
      phnum = *count;
    }
  }
  // Checked only now because the real segment count may have come from the first section header.
  if (phnum != 0 && *phentsize < elf.PhEntryMin()) return std::nullopt;

  std::uint64_t end = std::max(elf.HeaderSize(), *ehsize);
  // An absent table counts as 0, so it cannot move the end.
  const std::uint64_t phEnd = phnum != 0 ? TableEnd(*phoff, phnum, *phentsize) : 0;
  const std::uint64_t shEnd = *shoff != 0 ? TableEnd(*shoff, shnum, *shentsize) : 0;
  end = std::max({end, phEnd, shEnd});
  // A table that does not fit the file already puts the end past it.
  if (phEnd > file.size() || shEnd > file.size()) return end;

  // Both tables are known to fit the file here, which bounds the loops and keeps the entry offsets
  // from wrapping.
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t entry = *phoff + i * *phentsize;
    const auto offset = field(entry + elf.PhOffsetField(), elf.Word());
    const auto size = field(entry + elf.PhFileSizeField(), elf.Word());
    if (!offset || !size) return std::nullopt;
    end = std::max(end, AddEnd(*offset, *size));
  }
  // The offset is tested as well, because a header may give a section count without having a
  // table.
  for (std::uint64_t i = 0; *shoff != 0 && i < shnum; ++i) {
    const std::uint64_t entry = *shoff + i * *shentsize;
    const auto type = field(entry + 4, 4);
    const auto offset = field(entry + elf.ShOffsetField(), elf.Word());
    const auto size = field(entry + elf.ShSizeField(), elf.Word());
    if (!type || !offset || !size) return std::nullopt;
    // A no-bits section, such as .bss, records a size but has no bytes in the file; counting it
    // could push the end into or past the package.
    if (*type != kSectionNoBits) end = std::max(end, AddEnd(*offset, *size));
  }
  return end;
}

std::optional<std::uint64_t> ExecutableImageEnd(std::span<const std::uint8_t> file) {
  // The optional is tested, not the number, so a PE end of 0 still counts and the ELF rule is not
  // tried.
  if (const auto pe = PeImageEnd(file)) return *pe;
  return ElfImageEnd(file);
}

std::optional<std::uint64_t> AppendedDataOffset(std::span<const std::uint8_t> file) {
  const auto imageEnd = ExecutableImageEnd(file);
  // A larger end would turn negative in the signed comparison below and pass for a small one.
  // Overflowed ends stop here too.
  if (!imageEnd || *imageEnd > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const auto fileSize = static_cast<std::int64_t>(file.size());
  // An end equal to the file size means nothing follows. A file of 1016 bytes with an image end of
  // 1000 answers 1000, leaving a package of 16 bytes.
  if (fileSize <= static_cast<std::int64_t>(*imageEnd)) return std::nullopt;
  return *imageEnd;
}

std::shared_ptr<const std::vector<std::uint8_t>> FindAppendedPackage(
    const std::string& executablePath) {
  // Read, not mapped: the running program's file can be replaced or cut
  // short by an update, and a mapping would fault where a read just ends.
  const std::vector<std::uint8_t> image = ReadFileBytes(executablePath);
  const auto offset = AppendedDataOffset(image);
  if (!offset) return nullptr;
  // The offset lies below the file size, so the copy holds at least one byte. The full image is
  // released on return.
  return std::make_shared<const std::vector<std::uint8_t>>(
      image.begin() + static_cast<std::ptrdiff_t>(*offset), image.end());
}

}  // namespace orvex
