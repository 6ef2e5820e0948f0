#pragma once
// The one temporary-folder fixture of the utility library's tests: a fresh
// folder per test under the temporary folder, readable by every user (a test
// may run a program as another user), removed with everything in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "uninstaller/util/text/convert.h"

class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-util-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      root_ = pattern;
      ::chmod(root_.c_str(), 0755);
    }
  }
  ~Sandbox() {
    if (root_.empty()) return;
    std::error_code ec;
    // A test may leave folders without write or search rights; give them
    // back so nothing stays behind.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(root_.c_str(), 0755);
    std::filesystem::remove_all(root_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  std::wstring WPath(const std::string& relative) const {
    return orvex::util::Utf8ToWide(Path(relative));
  }

  // Creates the file (and its folders) with the given content and mode.
  std::string File(const std::string& relative, const std::string& content = "x",
                   mode_t mode = 0644) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::string Folder(const std::string& relative, mode_t mode = 0755) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), mode);
    return path;
  }
  // Copies a program in under a new name, executable by everyone.
  std::string CopyProgram(const std::string& source, const std::string& relative) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    return path;
  }

 private:
  std::string root_;
};

// A test whose registry hives live in its sandbox (ORVEX_REGISTRY_ROOT moves
// both), beside any INI files it writes.
class RegistrySandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sandbox_.Root().empty());
    ::setenv("ORVEX_REGISTRY_ROOT", sandbox_.Root().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("ORVEX_REGISTRY_ROOT"); }

  std::string Path(const std::string& name) const { return sandbox_.Path(name); }
  std::wstring WPath(const std::string& name) const { return sandbox_.WPath(name); }

  Sandbox sandbox_;
};

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
