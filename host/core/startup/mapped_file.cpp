/*
 * Opens a file, measures it, maps it privately and closes the descriptor again, so that the object
 * owns nothing but the mapping, which its destructor releases.
 */
#include "host/core/startup/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orvex {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

}  // namespace

MappedFile::MappedFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("Cannot open", path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // close may change errno, so the value fstat left is put back for ThrowErrno to read.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    ThrowErrno("Cannot examine", path);
  }
  // mmap refuses a length of zero, so an empty file keeps the null pointer and size zero.
  if (info.st_size > 0) {
    void* data =
        ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      ThrowErrno("Cannot map", path);
    }
    FData = static_cast<const std::uint8_t*>(data);
    FSize = static_cast<std::size_t>(info.st_size);
  }
  // The mapping stays valid without the descriptor.
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (FData != nullptr) ::munmap(const_cast<std::uint8_t*>(FData), FSize);
}

}  // namespace orvex
