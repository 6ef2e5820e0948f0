/*
 * Runs work in a forked child under an address space limit and brings the outcome back through a
 * pipe. The child sends one letter, followed by the error text when the work failed. The parent
 * reads until the pipe ends, then reaps the child and turns the report into a result.
 */
#include "host/core/package/capped_child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_WITH_ASAN 1
#endif
#endif
#if defined(ORVEX_WITH_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace orvex {
namespace {

// The first byte of the report, which the parent decides by.
constexpr char kSucceeded = 'S';
constexpr char kFailed = 'F';
constexpr char kOutOfMemory = 'M';
// An error text is for a message box; more of it helps nobody.
constexpr std::size_t kMaxText = 4096;

// Bytes of address space the process maps now.
std::uint64_t MappedBytes() {
  // The first field of statm is the total mapped size in pages. If it cannot be read the answer is
  // 0, and the child's limit is then the ceiling alone.
  unsigned long long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// A write may take only part of the data, so the rest is sent in further rounds; an error ends it
// with the report cut short.
void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

[[noreturn]] void RunChild(int reportFd, std::uint64_t ceilingBytes, const CappedWork& work) {
  if (const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC); quiet >= 0) {
    ::dup2(quiet, STDERR_FILENO);
    ::close(quiet);
  }
#if defined(ORVEX_WITH_ASAN)
  __sanitizer_set_death_callback(nullptr);
#endif
  rlimit room{};
  if (::getrlimit(RLIMIT_AS, &room) == 0) {
    // RLIMIT_AS counts the whole address space, so what is mapped already is added: 200 MB mapped
    // and a ceiling of 512 MB give a limit of 712 MB. A lower hard limit wins.
    const std::uint64_t wanted = MappedBytes() + ceilingBytes;
    if (room.rlim_max == RLIM_INFINITY || wanted < room.rlim_max)
      room.rlim_cur = static_cast<rlim_t>(wanted);
    else
      room.rlim_cur = room.rlim_max;
    ::setrlimit(RLIMIT_AS, &room);
  }
  std::string report(1, kSucceeded);
  try {
    bool outOfMemory = false;
    const std::string text = work(outOfMemory);
    // The flag outranks the text: a failure put down to memory is reported without its message.
    if (outOfMemory)
      report[0] = kOutOfMemory;
    else if (!text.empty())
      report = kFailed + text.substr(0, kMaxText);
  } catch (const std::bad_alloc&) {
    report = std::string(1, kOutOfMemory);
  } catch (const std::exception& e) {
    report = kFailed + std::string(e.what()).substr(0, kMaxText);
  } catch (...) {
    report = std::string(1, kFailed) + "failed";
  }
  WriteAll(reportFd, report.data(), report.size());
  ::_exit(0);
}

}  // namespace

CappedChildResult RunCappedInChild(std::uint64_t ceilingBytes, const CappedWork& work) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    // Saved first, because the close calls may change errno.
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(error));
  }
  if (child == 0) {
    ::close(ends[0]);
    RunChild(ends[1], ceilingBytes, work);
  }
  ::close(ends[1]);
  std::string report;
  char buffer[1024];
  // The read gives 0 only when no write end is open, so the parent had to close its own copy
  // first.
  for (;;) {
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  // Whether reaping works (a caller may ignore SIGCHLD) the report decides.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  CappedChildResult result;
  // The result starts out as OutOfMemory, so it is returned untouched here.
  if (report.empty() || report[0] == kOutOfMemory) return result;  // died without a word
  if (report[0] == kSucceeded) {
    result.Result = CappedChildResult::Outcome::Succeeded;
  } else {
    result.Result = CappedChildResult::Outcome::Failed;
    result.Text = report.substr(1);
  }
  return result;
}

}  // namespace orvex
