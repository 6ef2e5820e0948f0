/*
 * Compares a package's first bytes with a table of signatures to pick its format, and gives each
 * format a name for messages.
 */
#include "host/core/package/archive_format.h"

#include <algorithm>
#include <array>
#include <vector>

namespace orvex {
namespace {

struct SignatureRow {
  ArchiveFormat format;
  std::vector<std::uint8_t> signature;
};

// No signature here is the start of another (RAR and RAR5 differ at their seventh byte, 00 against
// 01), so the order of the rows does not change the answer.
const std::array<SignatureRow, 4>& SignatureRows() {
  static const std::array<SignatureRow, 4> rows{{
      {ArchiveFormat::Zip, {0x50, 0x4B, 0x03, 0x04}},
      // The six signature bytes only: the two version bytes after them are
      // the reader's to judge (7-Zip writes 0.4, libarchive 0.3).
      {ArchiveFormat::SevenZip, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}},
      {ArchiveFormat::Rar, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}},
      {ArchiveFormat::Rar5, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00}},
  }};
  return rows;
}

}  // namespace

ArchiveFormat ChooseArchiveFormat(std::span<const std::uint8_t> firstBytes) {
  const auto probe = firstBytes.first(std::min(firstBytes.size(), kFormatProbeBytes));
  for (const auto& row : SignatureRows()) {
    // std::equal reads as many probe bytes as the signature has, so a shorter probe must be passed
    // over first: 7 bytes can match RAR but not the 8 of RAR5.
    if (probe.size() < row.signature.size()) continue;
    if (std::equal(row.signature.begin(), row.signature.end(), probe.begin())) return row.format;
  }
  return ArchiveFormat::Zip;
}

const char* ArchiveFormatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::Zip:
      return "ZIP";
    case ArchiveFormat::SevenZip:
      return "7z";
    case ArchiveFormat::Rar:
      return "RAR";
    case ArchiveFormat::Rar5:
      return "RAR5";
  }
  // Reached only by a value outside the enumerators.
  return "ZIP";
}

}  // namespace orvex
