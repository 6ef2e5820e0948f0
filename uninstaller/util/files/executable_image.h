#pragma once
// Facts read from executable files: the version a program carries and where
// data appended to an executable image begins.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvex::util {

// The "version" member of the JSON package note in the ELF section
// ".note.package" (the freedesktop package-metadata note: owner "FDO", type
// 0xcafe1a7e; a section holding the bare JSON is read too). Empty when the
// file does not exist, is not ELF, or carries no such note.
std::wstring GetFileVersion(const std::wstring& path);

// Where data appended to the image begins, or -1 when the file is neither a
// portable-executable nor an ELF image, or cannot be read.
int64_t GetImageDataSize(const std::wstring& path);

// The two image rules over bytes already in memory; nullopt when the bytes
// do not hold an image of that kind (or its headers lie outside them).
std::optional<int64_t> PeImageEnd(std::span<const uint8_t> image);
std::optional<int64_t> ElfImageEnd(std::span<const uint8_t> image);
// The content of the named ELF section.
std::optional<std::span<const uint8_t>> FindElfSection(std::span<const uint8_t> image,
                                                       const std::string& name);
// The "version" of a package note section, empty when it has none.
std::string PackageNoteVersion(std::span<const uint8_t> section, bool big_endian);

}  // namespace orvex::util
