#include "uninstaller/util/files/text_file.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "uninstaller/util/files/file_basics.h"
#include "uninstaller/util/files/folder_check.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/path_text.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadTextFileUtf8(const std::wstring& path, std::wstring& text) {
  text.clear();
  if (!PathExists(path)) return false;
  try {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::vector<uint8_t> bytes = ReadFileBytes(path);
      text =
          Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      if (!text.empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  } catch (const std::exception&) {
    // The text did not fit in memory: the file could not be read.
    text.clear();
  }
  return false;
}

bool WriteTextFileUtf8(const std::wstring& path, const std::wstring& text) {
  // The folder check refuses an empty folder part, so a bare file name fails.
  const std::wstring folder = GetDirPart(path);
  if (CheckFolderWritable(folder) != kPathOk) return false;
  const std::string bytes = WideToUtf8(text);
  std::error_code ec;
  std::filesystem::create_directories(ToOsPath(folder), ec);
  File file(std::fopen(ToOsPath(path).c_str(), "wb"));
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // A full disk shows itself only when the buffered bytes reach it.
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace orvex::util
