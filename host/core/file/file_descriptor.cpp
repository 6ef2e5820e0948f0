#include "host/core/file/file_descriptor.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace orvex::file {

bool FileDescriptor::Close(int& error) {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && errno != EINTR) {
    error = errno;
    return false;
  }
  return true;
}

FileDescriptor OpenRegularFile(const std::string& path) {
  struct stat st {};
  // Checked before opening too: opening some devices has effects of its own.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = ENOENT;
    return FileDescriptor();
  }
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return fd;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = ENOENT;
    return FileDescriptor();
  }
  // Reads of a regular file never wait anyway; cleared so no reader is
  // surprised by EAGAIN.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool WriteAllBytes(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool CopyAllBytes(int in, int out, int& error) {
  // The kernel copies without the bytes passing through us; files it cannot
  // copy that way (some pseudo files) go through a buffer.
  for (;;) {
    const ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOSYS) break;
    error = errno;
    return false;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (!WriteAllBytes(out, std::string_view(buffer.data(), static_cast<size_t>(n)), error))
      return false;
  }
}

}  // namespace orvex::file
