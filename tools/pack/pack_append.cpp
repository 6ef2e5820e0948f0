/*
 * Copies the executable's own image and then the package into a temporary file, and renames that
 * over the output once it is complete. AppendPackage checks both inputs before it creates
 * anything, then drives OutputFile in a fixed order: Write for the image, Write for the package,
 * Finish last. Until Finish has succeeded, the destructor deletes the temporary file, so an error
 * on the way leaves an earlier output as it was.
 */
#include "tools/pack/pack_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host/core/startup/appended_package.h"
#include "host/core/startup/mapped_file.h"

namespace orvex::pack {
namespace {

class OutputFile {
 public:
  OutputFile(const std::string& path, mode_t mode) : FPath(path) {
    FFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (FFd < 0) throw std::runtime_error("Cannot create " + path + ": " + std::strerror(errno));
  }
  ~OutputFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FKept) ::unlink(FPath.c_str());
  }
  void Write(std::span<const std::uint8_t> bytes) {
    // write may take fewer bytes than it was given: if 4 of 10 go through, the next round offers
    // the remaining 6. An interrupted call is simply repeated.
    while (!bytes.empty()) {
      const ssize_t n = ::write(FFd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("Cannot write " + FPath + ": " + std::strerror(errno));
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
  }
  // The creation mode is filtered by the umask; the copy must keep the original's bits.
  void Finish(mode_t mode, const std::string& finalPath) {
    // The fsync comes before the rename, so the final name does not come to stand for data that is
    // not yet on disk.
    if (::fchmod(FFd, mode) != 0 || ::fsync(FFd) != 0 || ::close(FFd) != 0) {
      FFd = -1;
      throw std::runtime_error("Cannot finish " + FPath + ": " + std::strerror(errno));
    }
    // The descriptor is closed by now; -1 keeps the destructor from closing it again, also when
    // the rename below throws.
    FFd = -1;
    if (::rename(FPath.c_str(), finalPath.c_str()) != 0) {
      throw std::runtime_error("Cannot write " + finalPath + ": " + std::strerror(errno));
    }
    FKept = true;
  }

 private:
  std::string FPath;
  int FFd = -1;
  bool FKept = false;
};

}  // namespace

bool AppendPackage(const std::string& executable, const std::string& package,
                   const std::string& output) {
  struct stat info {};
  if (::stat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw std::runtime_error(executable + " is not a file");
  }
  const MappedFile image(executable);
  const MappedFile archive(package);
  if (archive.Bytes().empty()) throw std::runtime_error(package + " is empty");
  const auto imageEnd = ExecutableImageEnd(image.Bytes());
  if (!imageEnd) throw std::runtime_error(executable + " is neither an ELF nor a PE executable");
  if (*imageEnd > image.Bytes().size()) {
    throw std::runtime_error(executable + " is shorter than its own headers say");
  }
  // Bytes beyond the image count as the earlier package: an image ending at 1000 in a file of 1500
  // bytes drops 500 and answers true.
  const bool replaced = *imageEnd < image.Bytes().size();
  OutputFile out(output + ".tmp", 0600);
  out.Write(image.Bytes().first(static_cast<std::size_t>(*imageEnd)));
  out.Write(archive.Bytes());
  out.Finish(info.st_mode & 07777, output);
  return replaced;
}

}  // namespace orvex::pack
