#pragma once
// Which archive reader a package is opened with, decided from its first bytes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvex {

enum class ArchiveFormat { Zip, SevenZip, Rar, Rar5 };

// How many leading bytes of a package are looked at when choosing the reader.
inline constexpr std::size_t kFormatProbeBytes = 1024;

// Signature rows are tried in the order ZIP, 7z, RAR, RAR5, each only when the
// probe holds at least as many bytes as its signature; anything else is ZIP.
ArchiveFormat ChooseArchiveFormat(std::span<const std::uint8_t> firstBytes);

// "ZIP", "7z", "RAR" or "RAR5", for messages.
const char* ArchiveFormatName(ArchiveFormat format);

}  // namespace orvex
