// The benchmark's child: writes N bytes (default 64 MiB) of numbered 64-byte
// lines to standard output as fast as the pipe takes them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const long long total = argc > 1 ? std::atoll(argv[1]) : 64LL << 20;
  std::string buffer;
  long long written = 0, line = 0;
  while (written < total) {
    buffer.clear();
    while (buffer.size() < 65536 && written + static_cast<long long>(buffer.size()) < total) {
      // Twelve digits of line number, padding, a line feed: 64 bytes.
      char number[32];
      std::snprintf(number, sizeof number, "%012lld", line++ % 1000000000000LL);
      buffer.append(number);
      buffer.append(51, ' ');
      buffer += '\n';
    }
    const long long room = total - written;
    if (static_cast<long long>(buffer.size()) > room) buffer.resize(static_cast<size_t>(room));
    size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = write(1, buffer.data() + done, buffer.size() - done);
      if (n <= 0) return 1;
      done += static_cast<size_t>(n);
    }
    written += static_cast<long long>(buffer.size());
  }
  return 0;
}
