#pragma once
// Test fixtures: a fresh folder per test that holds both registry hives
// (through ORVEX_REGISTRY_ROOT) and any INI files, and forked children for
// tests of code that keeps no state across a fork (INI files).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class RegistrySandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvex-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("ORVEX_REGISTRY_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ORVEX_REGISTRY_ROOT");
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::wstring WidePath(const std::string& name) const {
    const std::string narrow = Path(name);
    return std::wstring(narrow.begin(), narrow.end());  // test paths are ASCII
  }

  std::string root_;
};

// Starts `count` children that each wait for one byte on a shared pipe, so
// they begin their work at the same moment; returns true when all succeed.
inline bool InChildrenAtOnce(int count, const std::function<bool(int index)>& body) {
  int gate[2];
  if (::pipe(gate) != 0) return false;
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char go = 0;
      bool ok = ::read(gate[0], &go, 1) == 1;
      try {
        ok = ok && body(i);
      } catch (...) {
        ok = false;
      }
      ::_exit(ok ? 0 : 1);
    }
    if (pid > 0) children.push_back(pid);
  }
  ::close(gate[0]);
  const std::string go(static_cast<size_t>(count), 'g');
  const bool started = ::write(gate[1], go.data(), go.size()) == static_cast<ssize_t>(go.size());
  ::close(gate[1]);
  bool all_ok = started && static_cast<int>(children.size()) == count;
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    all_ok = all_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all_ok;
}
