#pragma once
// One fuzz target per input a stranger controls. A target file says
//
//   ORVEX_FUZZ_TARGET("name") { ...use data and size...; return 0; }
//
// and is compiled two ways: with clang and libFuzzer, where the body becomes
// the program's LLVMFuzzerTestOneInput, and with the ordinary compiler into
// the replay test, where it registers itself under its name so that saved
// crash inputs and the seed corpus run through the very same code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orvex::fuzz {

using TargetFunction = int (*)(const uint8_t* data, size_t size);

struct RegisteredTarget {
  const char* name;
  TargetFunction run;
};

// Adds a target to the replay program's list (see replay/registry.cpp).
struct TargetRegistration {
  TargetRegistration(const char* name, TargetFunction run);
};

// A broken invariant is a finding like a crash: say which and abort, so that
// libFuzzer saves the input and the replay test fails.
[[noreturn]] inline void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

}  // namespace orvex::fuzz

#define ORVEX_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::orvex::fuzz::CheckFailed(#condition, __FILE__, __LINE__))

#ifdef ORVEX_FUZZ_LIBFUZZER
#define ORVEX_FUZZ_TARGET(name)                                             \
  static int OrvexFuzzOneInput(const uint8_t* data, size_t size);           \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    return OrvexFuzzOneInput(data, size);                                   \
  }                                                                         \
  static int OrvexFuzzOneInput(const uint8_t* data, size_t size)
#else
#define ORVEX_FUZZ_TARGET(name)                                                                   \
  static int OrvexFuzzOneInput(const uint8_t* data, size_t size);                                 \
  static const ::orvex::fuzz::TargetRegistration orvexFuzzRegistration(name, &OrvexFuzzOneInput); \
  static int OrvexFuzzOneInput(const uint8_t* data, size_t size)
#endif
