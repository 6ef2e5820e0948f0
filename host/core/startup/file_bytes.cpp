#include "host/core/startup/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace orvex {
namespace {

constexpr std::size_t kChunk = 1 << 20;

class Descriptor {
 public:
  explicit Descriptor(int fd) : FFd(fd) {}
  ~Descriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + path);
  // The size is only a first guess at the room needed: the file may change
  // while it is read, and what the reads give is what counts.
  struct stat info {};
  std::vector<std::uint8_t> bytes;
  if (::fstat(fd.Get(), &info) == 0 && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  for (;;) {
    std::uint8_t* target;
    std::size_t want;
    std::uint8_t probe[4096];
    const std::size_t used = bytes.size();
    if (used == bytes.capacity()) {
      // At the expected end: only grow when something really follows.
      target = probe;
      want = sizeof probe;
    } else {
      want = std::min(bytes.capacity() - used, kChunk);
      bytes.resize(used + want);
      target = bytes.data() + used;
    }
    const ssize_t n = ::read(fd.Get(), target, want);
    const int error = errno;
    if (target != probe) bytes.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && error == EINTR) continue;
    if (n < 0) throw std::system_error(error, std::generic_category(), "Cannot read " + path);
    if (n == 0) return bytes;
    if (target == probe) bytes.insert(bytes.end(), probe, probe + n);
  }
}

}  // namespace orvex
