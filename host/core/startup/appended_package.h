#pragma once
// Finding a package appended to an executable file: whatever follows the end
// of the executable image is the package.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvex {

// PE images (the Windows build's rule, kept exactly): the 32-bit offset at 0x3C
// names the PE header, which must read "PE\0\0" and carry the optional-header
// magic 0x10B or 0x20B at +0x18. The image ends at the wrapping 32-bit sum of
// SizeOfHeaders (+0x54), SizeOfCode (+0x1C), SizeOfInitializedData (+0x20) and
// SizeOfUninitializedData (+0x24). nullopt when the file is not such an image
// (or is too short to hold the fields).
std::optional<std::uint32_t> PeImageEnd(std::span<const std::uint8_t> file);

// ELF images, 32- and 64-bit, either byte order: the image ends at the largest
// of the ELF header's end, the program and section header tables' ends, every
// program segment's p_offset + p_filesz and every section's contents (those that
// occupy file space). nullopt when the file is not ELF or its header tables are
// malformed.
std::optional<std::uint64_t> ElfImageEnd(std::span<const std::uint8_t> file);

// The end of the executable image, by the PE rule and else the ELF rule;
// nullopt when the file is neither.
std::optional<std::uint64_t> ExecutableImageEnd(std::span<const std::uint8_t> file);

// Where the appended bytes start: the image end, when the file is longer than
// it (signed 64-bit comparison with the file size). nullopt otherwise.
std::optional<std::uint64_t> AppendedDataOffset(std::span<const std::uint8_t> file);

// Reads the executable and keeps only the bytes that follow its image; null
// when nothing is appended. Throws std::system_error when the file cannot be
// read.
std::shared_ptr<const std::vector<std::uint8_t>> FindAppendedPackage(
    const std::string& executablePath);

}  // namespace orvex
