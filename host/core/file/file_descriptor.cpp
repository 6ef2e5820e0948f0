#include "host/core/file/file_descriptor.h"

#include <sys/sendfile.h>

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
