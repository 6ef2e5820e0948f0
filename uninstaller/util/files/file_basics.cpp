/*
 * Wraps C and POSIX file calls behind wide-string paths, which ToOsPath converts for each system
 * call. Reading sizes its buffer with GetFileSize64, so a folder or an unreadable path ends as an
 * empty result. Both write overloads end in the pointer version, and RenameInFolder ends in
 * MoveFileReplace. Failures come back as false, 0 or an empty vector, without the cause.
 */
#include "uninstaller/util/files/file_basics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "uninstaller/util/files/tree_operations.h"
#include "uninstaller/util/paths/os_path.h"

namespace orvex::util {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Both "name" and "/name" give an empty result, so the caller has no folder to create for either.
std::wstring FolderPart(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

bool IsDirectory(const std::wstring& path) {
  struct stat st;
  return !path.empty() && stat(ToOsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::wstring& path) {
  // access follows links, so a link whose target is gone counts as not existing.
  return !path.empty() && access(ToOsPath(path).c_str(), F_OK) == 0;
}

int64_t GetFileSize64(const std::wstring& path) {
  struct stat st;
  if (path.empty() || stat(ToOsPath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  const int64_t size = GetFileSize64(path);
  // Size 0 covers missing files, folders and empty files alike, so none of them is opened.
  if (size <= 0 || static_cast<uint64_t>(size) > std::vector<uint8_t>().max_size()) return {};
  FilePtr file(fopen(ToOsPath(path).c_str(), "rb"));
  if (!file) return {};
  std::vector<uint8_t> data;
  try {
    // A file larger than the memory the process can have cannot be read
    // whole; that is a failure to read, like any other.
    data.resize(static_cast<size_t>(size));
  } catch (const std::exception&) {
    return {};
  }
  // A file that shrank since its size was taken gives only what was read.
  data.resize(fread(data.data(), 1, data.size(), file.get()));
  return data;
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
  if (!data) return false;
  const std::wstring folder = FolderPart(path);
  if (!folder.empty()) CreateDirectoryTree(folder);
  FilePtr file(fopen(ToOsPath(path).c_str(), "wb"));
  if (!file) return false;
  const bool written = size == 0 || fwrite(data, 1, size, file.get()) == size;
  // release() keeps the deleter from closing the file a second time. fclose writes out what is
  // still buffered, so a full disk may show only here; it stands first so that the file is closed
  // after a short write too.
  return fclose(file.release()) == 0 && written;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& data) {
  // data() of an empty vector may be null, which the pointer overload rejects, so a dummy address
  // stands in and size 0 writes nothing.
  static const uint8_t kNothing = 0;
  return WriteFileBytes(path, data.empty() ? &kNothing : data.data(), data.size());
}

bool MoveFileReplace(const std::wstring& existing_path, const std::wstring& new_path) {
  if (existing_path.empty() || new_path.empty()) return false;
  return rename(ToOsPath(existing_path).c_str(), ToOsPath(new_path).c_str()) == 0;
}

bool RenameInFolder(const std::wstring& existing_path, const std::wstring& new_name) {
  const size_t slash = existing_path.rfind(L'/');
  // Keeping the slash makes "/opt/a.txt" with "b.txt" become "/opt/b.txt"; a path without a slash
  // stays relative.
  const std::wstring folder =
      slash == std::wstring::npos ? std::wstring() : existing_path.substr(0, slash + 1);
  return MoveFileReplace(existing_path, folder + new_name);
}

}  // namespace orvex::util
