// orvex-copydata-send WINDOW TAG TEXT|-
//
// Sends TEXT (or, for "-", everything on standard input, bytes as they are)
// as copy-data with TAG to the X window WINDOW (decimal or 0x hex), and waits
// until the window has taken it.
// Exit status: 0 delivered, 1 no such window, 2 timed out, 3 too large,
// 64 usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "host/framework/x11/copydata_sender.h"

namespace {

using orvex::x11::CopyDataResult;

constexpr int kExitUsage = 64;

// Gives no value for missing, empty, negative or oversized text. A leading minus is refused
// because strtoull would accept it and wrap it to a huge number. Base 0 takes 0x for hex and also
// reads a leading 0 as octal, so "010" is 8.
std::optional<unsigned long long> ParseNumber(const char* text, unsigned long long max) {
  if (!text || !*text || *text == '-') {
    return std::nullopt;
  }
  // strtoull sets errno on overflow but does not clear it, so an older error would look like a
  // failure here.
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 0);
  // The end check refuses trailing characters: "12x" stops at the x.
  if (errno != 0 || *end != '\0' || value > max) {
    return std::nullopt;
  }
  return value;
}

int Usage() {
  std::fprintf(stderr,
               "usage: orvex-copydata-send [--timeout MS] WINDOW TAG TEXT|-\n"
               "  WINDOW  X window id (decimal or 0x hex)\n"
               "  TAG     32-bit tag\n"
               "  TEXT    bytes to send; \"-\" reads them from standard input\n"
               "exit: 0 delivered, 1 no such window, 2 timed out, 3 too large\n");
  return kExitUsage;
}

// With no default label, compiler warnings can point out a result that has no exit status yet.
int ExitCode(CopyDataResult result) {
  switch (result) {
    case CopyDataResult::Delivered:
      return 0;
    case CopyDataResult::NoSuchWindow:
      return 1;
    case CopyDataResult::TimedOut:
      return 2;
    case CopyDataResult::TooLarge:
      return 3;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Index of WINDOW in argv; "--timeout MS" moves it from 1 to 3.
  int first = 1;
  int timeoutMs = orvex::x11::kCopyDataDefaultTimeoutMs;
  if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
    // The limit is one hour, 3600000 ms, which fits the int it is cast to below.
    auto ms = ParseNumber(argv[2], 3600ull * 1000);
    if (!ms) {
      return Usage();
    }
    timeoutMs = static_cast<int>(*ms);
    first = 3;
  }
  if (argc - first != 3) {
    return Usage();
  }
  // Both numbers are held to 32 bits, so the casts for SendCopyData lose nothing.
  auto window = ParseNumber(argv[first], 0xFFFFFFFFull);
  auto tag = ParseNumber(argv[first + 1], 0xFFFFFFFFull);
  if (!window || !tag) {
    return Usage();
  }

  std::string bytes;
  if (std::strcmp(argv[first + 2], "-") == 0) {
    std::cin >> std::noskipws;
    // Reads the stream buffer directly up to end of input, so line breaks and NUL bytes are kept.
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    bytes = argv[first + 2];
  }

  CopyDataResult result = orvex::x11::SendCopyData(static_cast<unsigned long>(*window),
                                                   static_cast<uint32_t>(*tag), bytes, timeoutMs);
  if (result != CopyDataResult::Delivered) {
    std::fprintf(stderr, "orvex-copydata-send: %s\n", orvex::x11::CopyDataResultName(result));
  }
  return ExitCode(result);
}
