#pragma once
// Reads every file of one archive into memory through libarchive.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "host/core/package/archive_format.h"
#include "host/core/package/package_table.h"

namespace orvex {

// Where the archive's bytes come from: a memory block, or a file read by path.
struct ArchiveSource {
  std::span<const std::uint8_t> Memory;
  std::string FilePath;     // used when not empty
  std::string DisplayName;  // names the package in error messages
};

// Called once per regular file, in archive order, with its normalised path
// below the virtual folder and its bytes.
using ExtractedEntrySink = std::function<void(std::string entryPath, VFStream stream)>;

// Opens the archive with the reader of `format`, hands `password` to it when not
// empty, and delivers every regular file. Folders and other non-file entries are
// skipped; so are entries whose name would leave the virtual folder. An entry
// whose data is damaged keeps whatever was read before the damage. Throws
// PackageError when the archive cannot be opened, when the reader cannot go on
// to the next entry, or when file data plus names exceed `unpackLimit` bytes.
void ExtractArchive(const ArchiveSource& source, ArchiveFormat format, const std::string& password,
                    std::uint64_t unpackLimit, const ExtractedEntrySink& sink);

}  // namespace orvex
