#include "host/core/file/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/core/file/file_descriptor.h"

namespace orvex::file {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// A link is written through, as the Windows file functions do.
std::string ResolvedTarget(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  const fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

std::string RandomSuffix() {
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only the name's uniqueness rests on it, and O_EXCL checks that.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  char text[16] = {};
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    const fs::path where(target);
    const std::string base =
        where.parent_path().empty() ? std::string() : where.parent_path().string() + "/";
    for (int attempt = 0; attempt < 16 && !fd_; ++attempt) {
      path_ = base + "." + where.filename().string() + "." + RandomSuffix() + ".tmp";
      fd_ = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!fd_ && errno != EEXIST) Fail(errno, "Cannot create " + path_);
    }
    if (!fd_) Fail(EEXIST, "Cannot create a temporary file beside " + target);
  }
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  FileDescriptor& Fd() { return fd_; }
  const std::string& Path() const { return path_; }
  void Kept() { path_.clear(); }

 private:
  std::string path_;
  FileDescriptor fd_;
};

}  // namespace

void ReplaceFileContents(const std::string& path, std::string_view bytes) {
  const std::string target = ResolvedTarget(path);
  TemporaryFile temp(target);
  int error = 0;
  struct stat earlier {};
  if (::stat(target.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode))
    ::fchmod(temp.Fd().get(), earlier.st_mode & 07777);
  if (!WriteAllBytes(temp.Fd().get(), bytes, error)) Fail(error, "Cannot write " + target);
  // Without the flush a crash soon after the rename could leave the new
  // name pointing at blocks that were never written.
  if (::fsync(temp.Fd().get()) != 0) Fail(errno, "Cannot write " + target);
  if (!temp.Fd().Close(error)) Fail(error, "Cannot write " + target);
  if (::rename(temp.Path().c_str(), target.c_str()) != 0) Fail(errno, "Cannot replace " + target);
  temp.Kept();
}

}  // namespace orvex::file
