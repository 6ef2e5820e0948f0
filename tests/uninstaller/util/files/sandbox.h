/*
 * Gives a test a private folder on disk and short helpers to fill it. The constructor makes the
 * folder under TMPDIR or /tmp, names given to the helpers are taken relative to it, and the
 * destructor deletes it. Copying is forbidden because two objects would then remove the same
 * folder.
 */
#pragma once
// A fresh folder per test, removed with everything in it afterwards.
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
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvex-util-test.XXXXXX";
    // mkdtemp writes the final name over the X characters in place. On failure root_ stays empty
    // and the destructor does nothing.
    if (mkdtemp(pattern.data())) root_ = pattern;
  }
  ~Sandbox() {
    std::error_code ec;
    // Make every folder writable again so nothing is left behind.
    if (!root_.empty()) {
      // A folder's mode is changed before the iterator steps into it, so even one with mode 0 can
      // be opened. Links are skipped because chmod would change their target.
      for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
           it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
      }
      std::filesystem::remove_all(root_, ec);
    }
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  std::wstring WPath(const std::string& relative) const { return Utf8ToWide(Path(relative)); }

  // Creates the file (and its folders) with the given content and mode.
  std::string File(const std::string& relative, const std::string& content = "x",
                   mode_t mode = 0644) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    // Set after writing, so a read-only mode does not block the content, and set explicitly, so
    // the umask does not reduce it.
    chmod(path.c_str(), mode);
    return path;
  }
  std::string Folder(const std::string& relative) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::string root_;
};

inline bool Exists(const std::string& path) {
  // Looks at the link itself, so a link whose target is gone still exists.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
