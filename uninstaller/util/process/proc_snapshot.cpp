#include "uninstaller/util/process/proc_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace process_detail {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

std::string ProcPath(std::uint32_t id, const char* leaf) {
  return "/proc/" + std::to_string(id) + "/" + leaf;
}

std::string_view FileNamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kernel marks the link of a program whose file was removed or replaced
// while it ran; the program is still the one of that name.
std::string WithoutDeletedMark(std::string target) {
  static constexpr std::string_view kMark = " (deleted)";
  if (target.size() > kMark.size() && target.ends_with(kMark)) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) target.resize(target.size() - kMark.size());
  }
  return target;
}

// The file name of the executable link; nullopt with errno set when the link
// cannot be read (ENOENT: the process has none, EACCES/EPERM: refused).
std::optional<std::string> ExeLinkName(std::uint32_t id) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink(ProcPath(id, "exe").c_str(), buffer, sizeof buffer);
  if (n > 0 && static_cast<size_t>(n) >= sizeof buffer) errno = ENAMETOOLONG;
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
  const std::string target = WithoutDeletedMark(std::string(buffer, static_cast<size_t>(n)));
  const auto name = FileNamePart(target);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> CmdlineName(std::uint32_t id) {
  const auto data = ReadProcFile(ProcPath(id, "cmdline"));
  if (!data || data->empty()) return std::nullopt;
  const std::string_view first(data->c_str());  // up to the first NUL
  const auto name = FileNamePart(first);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> CommName(std::uint32_t id) {
  auto data = ReadProcFile(ProcPath(id, "comm"));
  if (!data) return std::nullopt;
  while (!data->empty() && data->back() == '\n') data->pop_back();
  return data;
}

struct StatFields {
  char state = '?';
  std::uint32_t parentId = 0;
};

// /proc/PID/stat: "pid (comm) state ppid ..."; comm may hold spaces and
// parentheses, so the fields after it are found from its last ')'.
std::optional<StatFields> ReadStat(std::uint32_t id) {
  const auto data = ReadProcFile(ProcPath(id, "stat"));
  if (!data) return std::nullopt;
  const auto close = data->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  StatFields fields;
  unsigned long parent = 0;
  if (std::sscanf(data->c_str() + close + 1, " %c %lu", &fields.state, &parent) != 2) {
    return std::nullopt;
  }
  fields.parentId = static_cast<std::uint32_t>(parent);
  return fields;
}

std::optional<std::uint32_t> ParseId(const char* name) {
  if (*name < '1' || *name > '9') return std::nullopt;
  std::uint64_t value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

wchar_t LowerChar(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  return static_cast<wchar_t>(g_unichar_tolower(static_cast<gunichar>(c)));
}

}  // namespace

std::optional<std::string> ReadProcFile(const std::string& path) {
  // Plain reads: a process that ends while it is read makes read() fail, and
  // that must count as "gone", never as an error of the whole scan.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

ExecutableName ReadExecutableName(std::uint32_t id) {
  if (auto name = ExeLinkName(id)) return {AnsiToWide(*name), true};
  // Only a process without an executable link (a kernel task, one that is
  // ending) is known by what it says of itself; when reading the link was
  // refused, argv[0] and comm are claims anyone can make.
  const bool absent = errno == ENOENT;
  if (auto name = CmdlineName(id)) return {AnsiToWide(*name), absent};
  if (auto name = CommName(id)) return {AnsiToWide(*name), absent};
  return {};
}

std::wstring ExecutableNameOf(std::uint32_t id) { return ReadExecutableName(id).name; }

std::optional<std::uint32_t> ParentIdOf(std::uint32_t id) {
  const auto stat = ReadStat(id);
  if (!stat) return std::nullopt;
  return stat->parentId;
}

std::optional<std::vector<ProcessEntry>> TakeProcessSnapshot() {
  std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
  if (!proc) return std::nullopt;
  std::vector<ProcessEntry> entries;
  while (const dirent* item = readdir(proc.get())) {
    const auto id = ParseId(item->d_name);
    if (!id) continue;
    const auto stat = ReadStat(*id);
    // A process that ended between the listing and the read is simply absent.
    if (!stat || stat->state == 'Z' || stat->state == 'X' || stat->state == 'x') continue;
    ProcessEntry entry;
    entry.id = *id;
    entry.parentId = stat->parentId;
    ExecutableName name = ReadExecutableName(*id);
    if (name.name.empty()) continue;
    entry.exeName = std::move(name.name);
    entry.nameFromExecutable = name.fromExecutable;
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

bool SameProcessName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace process_detail

}  // namespace orvex::util
