#pragma once
// Operating-system facts from uname(2): the kernel's version numbers stand in
// for the system version, and a 32-bit process on a 64-bit kernel is the
// counterpart of a 32-bit program on a 64-bit system.
#include <cstdint>
#include <string_view>

namespace orvex::util {

// Kernel major, minor and patch (the patch's low 16 bits). False when uname
// fails or its release text does not start with a number.
bool GetNtVersionNumbers(uint32_t& major, uint32_t& minor, uint32_t& build);
// True when the kernel's major number is 10. Kept once it could be computed.
bool IsWindows10();
// Kept after the first call.
bool IsWow64();

// "6.1.0-18-amd64" -> 6, 1, 0. Missing parts are 0.
bool ParseKernelRelease(std::string_view release, uint32_t& major, uint32_t& minor,
                        uint32_t& build);
// Whether a process of the given pointer size runs on a 64-bit kernel whose
// machine name uname reports.
bool IsNarrowProcessOnWideKernel(std::string_view machine, unsigned pointer_bits);

}  // namespace orvex::util
