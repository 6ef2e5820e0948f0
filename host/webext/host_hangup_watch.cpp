#include "host/webext/host_hangup_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace orvex::webext {

void EndProcessWhenHostHangsUp(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  // The thread lives as long as the process, so it is detached; it owns the
  // copy until the process ends.
  std::thread([copy] {
    for (;;) {
      // POLLRDHUP: the host closed its end, even while it has bytes on the
      // way that the main thread has not read.
      pollfd p{copy, POLLRDHUP, 0};
      const int r = ::poll(&p, 1, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) break;
    }
    ::_exit(0);
  }).detach();
}

}  // namespace orvex::webext
