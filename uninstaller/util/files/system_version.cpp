/*
 * Asks uname(2) for the kernel's release and machine texts and derives version numbers and two
 * yes-or-no answers from them. The parsing and the machine-name test work on plain arguments, and
 * the functions that call uname pass its fields to them. Each yes-or-no answer is kept in its own
 * atomic, so later calls can skip the system call.
 */
#include "uninstaller/util/files/system_version.h"

#include <sys/utsname.h>

#include <atomic>
#include <charconv>

namespace orvex::util {

namespace {

// Parses digits at the front of the text; false when there are none.
bool TakeNumber(std::string_view& text, uint32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Besides a missing digit, a number too large for 32 bits fails here, and from_chars then leaves
  // the value as it was.
  if (ec != std::errc()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool TakeDotNumber(std::string_view& text, uint32_t& value) {
  if (text.empty() || text.front() != '.') return false;
  // Works on a copy, so a dot without a number after it leaves the caller's text unmoved.
  std::string_view rest = text.substr(1);
  if (!TakeNumber(rest, value)) return false;
  text = rest;
  return true;
}

}  // namespace

bool ParseKernelRelease(std::string_view release, uint32_t& major, uint32_t& minor,
                        uint32_t& build) {
  uint32_t parts[3] = {0, 0, 0};
  if (!TakeNumber(release, parts[0])) return false;
  // The third number is tried only after a second one: "6.1-rc3" stops at the "-" and gives 6, 1,
  // 0.
  if (TakeDotNumber(release, parts[1])) TakeDotNumber(release, parts[2]);
  major = parts[0];
  minor = parts[1];
  // The build number keeps its low 16 bits, as the system's own answer does.
  build = parts[2] & 0xFFFFu;
  return true;
}

bool IsNarrowProcessOnWideKernel(std::string_view machine, unsigned pointer_bits) {
  if (pointer_bits != 32) return false;
  return machine == "x86_64" || machine == "aarch64" || machine == "ppc64" ||
         machine == "ppc64le" || machine == "s390x" || machine == "mips64" ||
         machine == "riscv64" || machine == "sparc64" || machine == "loongarch64";
}

bool GetNtVersionNumbers(uint32_t& major, uint32_t& minor, uint32_t& build) {
  utsname info;
  if (uname(&info) != 0) return false;
  return ParseKernelRelease(info.release, major, minor, build);
}

bool IsWindows10() {
  // 0 not known yet, 1 false, 2 true. Racing first calls store the same answer.
  static std::atomic<int> kept{0};
  const int known = kept.load();
  if (known != 0) return known == 2;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  // A failed query is not kept, so the next call asks again.
  if (!GetNtVersionNumbers(major, minor, build)) return false;
  kept.store(major == 10 ? 2 : 1);
  return major == 10;
}

bool IsWow64() {
  static std::atomic<int> kept{0};
  const int known = kept.load();
  if (known != 0) return known == 2;
  utsname info;
  const bool wow64 =
      uname(&info) == 0 && IsNarrowProcessOnWideKernel(info.machine, sizeof(void*) * 8);
  kept.store(wow64 ? 2 : 1);
  return wow64;
}

}  // namespace orvex::util
