/*
 * Reads and writes whole UTF-8 text files, converting the path and the content on the way. Reading
 * treats empty content as a failure, because a file that could not be opened also comes back
 * empty. Writing creates the folder first and reports success only after the file has closed
 * without error.
 */
#include "uninstaller/util/text/text_file.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "uninstaller/util/text/convert.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string ReadWholeFile(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return {};
  std::string bytes;
  char chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
  return bytes;
}

// The folder part keeps its trailing separator; only "/" separates on Linux.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The error from creating the folder does not decide the result; the checks afterwards do. Adding
// a file to a folder needs both write and search permission. A path without "/" has an empty
// folder part and fails here.
bool MakeWritableFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool ReadTextFileUtf8(const std::wstring& path, std::wstring& text) {
  text.clear();
  const std::string native = WideToAnsi(path);
  if (native.empty() || ::access(native.c_str(), F_OK) != 0) return false;
  // Two tries, each followed by a 100 ms pause when no text came back, so a failing read of an
  // existing file takes at least 200 ms.
  for (int attempt = 0; attempt < 2; ++attempt) {
    text = Utf8ToWide(ReadWholeFile(native));
    if (!text.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool WriteTextFileUtf8(const std::wstring& path, const std::wstring& text) {
  const std::string native = WideToAnsi(path);
  if (!MakeWritableFolder(FolderPart(native))) return false;
  const std::string bytes = WideToUtf8(text);
  File file(std::fopen(native.c_str(), "wb"));
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // A full disk shows itself only when the buffered bytes reach it.
  return std::fclose(file.release()) == 0 && written;
}
