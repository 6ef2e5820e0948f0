#pragma once
// Reads one folder with opendir/readdir, closing it on every path.
#include <dirent.h>

#include <string>

namespace orvex::util {

class DirReader {
 public:
  explicit DirReader(const std::string& path) : dir_(opendir(path.c_str())) {}
  ~DirReader() {
    if (dir_) closedir(dir_);
  }
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;

  bool IsOpen() const { return dir_ != nullptr; }
  int Fd() const { return dirfd(dir_); }
  // The next entry, "." and ".." included; nullptr at the end.
  const dirent* Next() { return readdir(dir_); }

  static bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
  }

 private:
  DIR* dir_;
};

}  // namespace orvex::util
