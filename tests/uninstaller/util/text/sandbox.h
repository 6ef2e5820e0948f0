#pragma once
// A fresh folder under the temporary folder for one test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

class TextSandbox {
 public:
  TextSandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-text-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TextSandbox() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  TextSandbox(const TextSandbox&) = delete;
  TextSandbox& operator=(const TextSandbox&) = delete;

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  std::wstring WidePath(const std::string& relative) const {
    const std::string narrow = Path(relative);
    return std::wstring(narrow.begin(), narrow.end());  // test paths are ASCII
  }

 private:
  std::string root_;
};
