#pragma once
// Reads every file of one archive into memory through libarchive.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/core/package/archive_format.h"
#include "host/core/package/package_table.h"
#include "host/core/package/zip_index.h"

namespace orvex {

// Where the archive's bytes come from: a memory block, or a file read by path.
struct ArchiveSource {
  std::span<const std::uint8_t> Memory;
  std::string FilePath;     // used when not empty
  std::string DisplayName;  // names the package in error messages
};

// Ceilings on one mount: file data plus names plus a fixed overhead per
// entry may not exceed `Bytes`; the archive may not hold more than `Entries`
// entries (folders and skipped entries count).
struct UnpackLimits {
  std::uint64_t Bytes;
  std::uint64_t Entries;
};

// Called once per regular file, in archive order, with its normalised path
// below the virtual folder and its bytes. `locked`: the entry is encrypted and
// could not be decrypted (no password, a wrong one, or an encryption the
// reader cannot undo); its bytes are whatever came out before that.
using ExtractedEntrySink = std::function<void(std::string entryPath, VFStream stream, bool locked)>;

// Opens the archive with the reader of `format`, hands `password` to it when not
// empty, and delivers every regular file. Folders and other non-file entries are
// skipped; so are entries whose name would leave the virtual folder. An entry
// whose data is damaged keeps whatever was read before the damage; so does one
// with more data than its header declared. Throws PackageError when the archive
// cannot be opened, when the reader cannot go on to the next entry, or when it
// goes over `limits` (an entry declaring more than the bytes left is refused
// before its data is read).
void ExtractArchive(const ArchiveSource& source, ArchiveFormat format, const std::string& password,
                    const UnpackLimits& limits, const ExtractedEntrySink& sink);

// The messages of the two ceilings, for a mount that checks them itself.
std::string UnpackLimitMessage(const std::string& displayName, std::uint64_t limit);
std::string EntryLimitMessage(const std::string& displayName, std::uint64_t entries);

// What one entry costs besides its data and name, charged against the unpack
// limit for every entry (folders and skipped entries included).
inline constexpr std::uint64_t kEntryOverhead = 1024;

// One entry of a ZIP package read on its own, from its central directory
// record alone, by the same reader and rules as ExtractArchive (passwords,
// damage, data beyond the declared size). `limit` bounds its bytes.
struct ZipEntryData {
  std::vector<std::uint8_t> Data;
  bool Locked = false;
};
ZipEntryData ReadZipEntry(const PackageSource& source, const ZipEntryPlace& place,
                          const std::string& password, std::uint64_t limit,
                          const std::string& shownPath);

}  // namespace orvex
