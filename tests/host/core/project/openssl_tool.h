#pragma once
// Encrypts with the real `openssl enc` program, so the decryption is checked
// against vectors made by an independent implementation.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/host/core/log/log_test_support.h"
#include "tests/support/child_process.h"

namespace orvex::testing {

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// `openssl enc -e -<cipher> -K <key> [-iv <iv>] -nopad [-a -A]` over `plain`.
// The caller pads; -nopad keeps openssl from adding its own.
inline std::vector<uint8_t> OpensslEncrypt(const std::string& cipher, const std::string& key,
                                           const std::string& iv, const std::vector<uint8_t>& plain,
                                           bool base64 = false) {
  Sandbox folder;
  const auto in = (folder.Root() / "plain").string();
  const auto out = (folder.Root() / "cipher").string();
  WriteFileBytes(in, std::string(plain.begin(), plain.end()));
  std::vector<std::string> args = {"openssl", "enc", "-e", "-" + cipher, "-K", Hex(key)};
  if (!iv.empty()) {
    args.push_back("-iv");
    args.push_back(Hex(iv));
  }
  args.insert(args.end(), {"-nopad", "-in", in, "-out", out});
  if (base64) {
    args.insert(args.end(), {"-a", "-A"});
  }
  const RunResult run = RunProgram(args);
  if (run.exitCode != 0)
    throw std::runtime_error("openssl enc failed for " + cipher + ": " + run.err);
  const std::string result = ReadFileBytes(out);
  return {result.begin(), result.end()};
}

}  // namespace orvex::testing
