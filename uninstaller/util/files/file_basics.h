#pragma once
// Small file helpers. A path's folder part is the text up to its last "/".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvex::util {

bool IsDirectory(const std::wstring& path);  // follows symbolic links
bool PathExists(const std::wstring& path);   // file or folder (access test)
// The size of a file; 0 when it cannot be examined, and for a folder (which
// has no size of its own, as on the system this library was first made for).
int64_t GetFileSize64(const std::wstring& path);
// The whole file; empty when it is empty or cannot be read, also when it is
// larger than the memory the process can have.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path);
// Creates the folder part with its parents, then creates or truncates the
// file and writes the data. False for a null data pointer or when the file
// cannot be written. An empty vector writes an empty file.
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);
bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& data);
// Renames, replacing an existing file; false across file systems.
bool MoveFileReplace(const std::wstring& existing_path, const std::wstring& new_path);
// Renames within the same folder: new path = folder part with "/" + new name.
bool RenameInFolder(const std::wstring& existing_path, const std::wstring& new_name);

}  // namespace orvex::util
