// Preloaded into the host to take away its random source: every getrandom
// call fails as on a system without one.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

extern "C" __attribute__((visibility("default"))) ssize_t getrandom(void*, size_t, unsigned int) {
  errno = ENOSYS;
  return -1;
}
