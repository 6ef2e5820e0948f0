#pragma once
// Encrypts with the real `openssl enc` program, so the decryption is checked
// against vectors made by an independent implementation.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/host/core/log/log_test_support.h"

extern char** environ;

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
  WriteFile(in, std::string(plain.begin(), plain.end()));
  std::vector<std::string> args = {"openssl", "enc", "-e", "-" + cipher, "-K", Hex(key)};
  if (!iv.empty()) {
    args.push_back("-iv");
    args.push_back(Hex(iv));
  }
  args.insert(args.end(), {"-nopad", "-in", in, "-out", out});
  if (base64) {
    args.insert(args.end(), {"-a", "-A"});
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot run openssl");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("openssl enc failed for " + cipher);
  }
  const std::string result = ReadFile(out);
  return {result.begin(), result.end()};
}

}  // namespace orvex::testing
