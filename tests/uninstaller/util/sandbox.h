#pragma once
// The shared sandbox as the utility library's and the uninstaller's tests
// use it: paths in the library's wide text, and a fixture whose registry
// hives live in the sandbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "uninstaller/util/text/convert.h"

// The library has its own ReadFileBytes and WriteFileBytes, so the file
// helpers stay qualified.
using orvex::testing::Sandbox;
using orvex::testing::ScopedEnv;

inline std::wstring WidePath(const Sandbox& sandbox, const std::string& relative) {
  return orvex::util::Utf8ToWide(sandbox.Path(relative));
}

// A test whose registry hives live in its sandbox (ORVEX_REGISTRY_ROOT moves
// both), beside any INI files it writes.
class RegistrySandbox : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return sandbox_.Path(name); }
  std::wstring WPath(const std::string& name) const { return WidePath(sandbox_, name); }

  Sandbox sandbox_;
  ScopedEnv registryRoot_{"ORVEX_REGISTRY_ROOT", sandbox_.Root().string()};
};

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
