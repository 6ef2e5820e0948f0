#include "host/core/file/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "host/core/file/file_descriptor.h"

namespace orvex::file {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RegularFileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool ForceDirectories(const std::string& folder) {
  if (DirectoryExists(folder)) return true;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return DirectoryExists(folder);
}

bool DeleteFileAt(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool CopyFileTo(const std::string& source, const std::string& target, bool keepExisting,
                int& error) {
  error = 0;
  FileDescriptor in = OpenRegularFile(source);
  struct stat st {};
  if (!in || ::fstat(in.get(), &st) != 0) {
    error = errno;
    return false;
  }
  // Copying a file onto itself would truncate it before reading it.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
      existing.st_ino == st.st_ino) {
    error = keepExisting ? EEXIST : EINVAL;
    return false;
  }
  // O_EXCL makes "keep existing" hold even when another writer races us.
  // O_NONBLOCK: a FIFO at the target would otherwise wait for a reader.
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (keepExisting ? O_EXCL : 0);
  struct stat there {};
  if (::stat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
    error = S_ISDIR(there.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  FileDescriptor out(::open(target.c_str(), flags, st.st_mode & 07777));
  if (!out) {
    error = errno == ENXIO ? EINVAL : errno;
    return false;
  }
  // Truncated only once it is known to be a regular file.
  if (::fstat(out.get(), &there) != 0 || !S_ISREG(there.st_mode)) {
    error = EINVAL;
    return false;
  }
  if (!keepExisting && ::ftruncate(out.get(), 0) != 0) {
    error = errno;
    return false;
  }
  const int outFlags = ::fcntl(out.get(), F_GETFL);
  if (outFlags >= 0) ::fcntl(out.get(), F_SETFL, outFlags & ~O_NONBLOCK);
  if (!CopyAllBytes(in.get(), out.get(), error) || !out.Close(error)) {
    // A copy cut short is no copy; an earlier target is already lost here,
    // as it is when the system's copy fails half-way.
    ::unlink(target.c_str());
    return false;
  }
  return true;
}

}  // namespace orvex::file
