/*
 * Answers questions about the running process by reading /proc, the environment and the text of
 * its own path. The directory and the name are cut from the full path, and the title is cut from
 * the name, so one read of the executable link feeds them through a chain of function-local
 * caches. Arguments stay outside the caches and are split afresh on each request.
 */
#include "uninstaller/util/paths/module_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "uninstaller/util/paths/cached_text.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/path_text.h"

namespace orvex::util {

namespace {

std::wstring ReadOwnExecutable() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink neither ends the text with a NUL nor reports a cut. A result that fills the buffer
    // may be truncated, so a path of exactly 256 bytes goes round again with 512.
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return FromOsPath(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// /proc/self/cmdline holds every argument followed by a NUL, so empty
// arguments survive the split.
std::vector<std::wstring> ReadCommandArgs() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::wstring> args;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(FromOsPath(std::string_view(raw).substr(start, end - start)));
    // Steps over the NUL. "a\0\0b\0" gives "a", "" and "b", then start is 5, the size, and the
    // loop ends.
    start = end + 1;
  }
  return args;
}

std::wstring BeforeLastSlash(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring AfterLastSlash(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring GetModulePath() {
  static CachedText cache;
  return cache.Get(ReadOwnExecutable);
}

std::wstring GetModuleDir() {
  static CachedText cache;
  return cache.Get([] { return BeforeLastSlash(GetModulePath()); });
}

std::wstring GetModuleName() {
  static CachedText cache;
  return cache.Get([] { return AfterLastSlash(GetModulePath()); });
}

std::wstring GetModuleTitle() {
  static CachedText cache;
  return cache.Get([] {
    const std::wstring name = GetModuleName();
    const size_t dot = name.rfind(L'.');
    // Only the last "." counts: "setup.tar.gz" gives "setup.tar".
    return dot == std::wstring::npos ? name : name.substr(0, dot);
  });
}

std::wstring GetTempDir() {
  static CachedText cache;
  return cache.Get([] {
    const char* tmpdir = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    const std::wstring dir = (tmpdir && *tmpdir == '/') ? FromOsPath(tmpdir) : L"/tmp";
    // "/" is kept whole, since stripping it would leave an empty text.
    return dir == L"/" ? dir : RemoveTrailingSlash(dir);
  });
}

std::wstring GetFirstCommandArg() { return GetCommandArg(1); }

// Index 0 is the program as it was invoked. An index out of range gives the empty text, just as an
// empty argument does.
std::wstring GetCommandArg(int index) {
  const std::vector<std::wstring> args = ReadCommandArgs();
  if (index < 0 || static_cast<size_t>(index) >= args.size()) return {};
  return args[static_cast<size_t>(index)];
}

}  // namespace orvex::util
