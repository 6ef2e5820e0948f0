#pragma once
// The tests' one sandbox: a fresh folder under the system's temporary folder,
// removed with everything in it. Its root is readable by every user, since a
// test may run a program as another user against files in it.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvex::testing {

// A whole file's bytes; "" when it cannot be read.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `bytes` as the whole file, making missing folders first.
inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Sandbox {
 public:
  Sandbox() : Sandbox(std::filesystem::temp_directory_path(), "orvex-test") {}
  // A fresh "<prefix>-XXXXXX" folder in `parent` (made when missing), for a
  // sandbox that has to share a file system with something there.
  Sandbox(const std::filesystem::path& parent, const std::string& prefix) {
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a sandbox folder");
    root_ = pattern;
    chmod(pattern.c_str(), 0755);
  }
  ~Sandbox() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A test may leave folders without read, write or search rights; give
    // them back first so that nothing stays behind.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }
  // The same path as text, for code that takes strings.
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  // Creates the file (and its folders) with the given content and mode.
  std::string File(const std::string& relative, const std::string& content = "x",
                   mode_t mode = 0644) const {
    const std::string path = Path(relative);
    WriteFileBytes(path, content);
    chmod(path.c_str(), mode);
    return path;
  }
  std::string Folder(const std::string& relative, mode_t mode = 0755) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(path);
    chmod(path.c_str(), mode);
    return path;
  }
  // Copies a program in under a new name, executable by everyone.
  std::string CopyProgram(const std::string& source, const std::string& relative) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    chmod(path.c_str(), 0755);
    return path;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace orvex::testing
