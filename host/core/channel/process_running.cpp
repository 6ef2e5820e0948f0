/*
 * Decides whether a program runs by walking the numbered folders under procRoot. Each process that
 * is not a zombie is reduced to one executable text, which is matched against the wanted path.
 * Nothing is kept between calls, so the answer may be out of date once it returns.
 */
#include "host/core/channel/process_running.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orvex {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view FileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Reads to the end of the stream instead of asking for a size, as /proc files report zero. A file
// that cannot be opened, say because its process just ended, gives empty text.
std::string ReadSmallFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return text;
}

bool IsZombie(const std::filesystem::path& process) {
  // "pid (comm) S ...": the state follows the last ')', as comm may hold one.
  const std::string stat = ReadSmallFile(process / "stat");
  // In "7 (a) b) Z 1" the last ')' is at index 7, so the state is read at 9.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::string ExecutableOf(const std::filesystem::path& process) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink(process / "exe", ec);
  if (!ec && !exe.empty()) return exe.string();
  // The link may be unreadable, as for another user's process. Arguments in cmdline end in NUL, so
  // the cut leaves the first.
  const std::string cmdline = ReadSmallFile(process / "cmdline");
  const std::string first = cmdline.substr(0, cmdline.find('\0'));
  if (!first.empty()) return first;
  std::string comm = ReadSmallFile(process / "comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

}  // namespace

bool ExecutableMatches(std::string_view executable, std::string_view path) {
  if (executable.empty() || path.empty()) return false;
  return EqualIgnoringCase(executable, path) ||
         EqualIgnoringCase(FileNameOf(executable), FileNameOf(path));
}

bool IsProcessFileRunning(std::string_view path, const std::string& procRoot) {
  std::error_code ec;
  // An error while opening or advancing ends the walk, and the answer is then false.
  for (std::filesystem::directory_iterator it(procRoot, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (IsZombie(it->path())) continue;
    if (ExecutableMatches(ExecutableOf(it->path()), path)) return true;
  }
  return false;
}

}  // namespace orvex
