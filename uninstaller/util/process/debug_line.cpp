#include "uninstaller/util/process/debug_line.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace process_detail {

void WriteDebugLine(std::wstring_view text) {
  try {
    std::string line = WideToAnsi(text);
    line += '\n';
    // One write keeps the line whole when several threads report at once.
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
      const ssize_t n = write(STDERR_FILENO, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data += n;
      left -= static_cast<size_t>(n);
    }
  } catch (...) {
    // A diagnostic that cannot be built is dropped; it never disturbs the caller.
  }
}

}  // namespace process_detail

}  // namespace orvex::util
