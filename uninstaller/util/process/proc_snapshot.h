#pragma once
// One pass over /proc: the process snapshot the scans and kills walk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::util {

namespace process_detail {

struct ProcessEntry {
  std::uint32_t id = 0;
  std::uint32_t parentId = 0;
  std::wstring exeName;  // file name only, no folder
  // False when the executable link could not be read (access refused) and
  // the name is the process's own argv[0] or comm, which it chooses freely:
  // such a name is good for a scan, never for ending a process.
  bool nameFromExecutable = true;
};

struct ExecutableName {
  std::wstring name;
  bool fromExecutable = false;  // as ProcessEntry::nameFromExecutable
};

// Every live process in /proc order (ascending ids). Processes that have ended
// but are not yet reaped (zombies) are left out: they run nothing, and a caller
// waiting for a killed program to disappear would otherwise wait on its parent.
// Empty optional when /proc cannot be read or lists nothing.
std::optional<std::vector<ProcessEntry>> TakeProcessSnapshot();

// The executable's file name of one process: the target of /proc/PID/exe, else
// the first argument of /proc/PID/cmdline, else /proc/PID/comm. Empty when the
// process is gone.
std::wstring ExecutableNameOf(std::uint32_t id);
// The same, saying where the name came from.
ExecutableName ReadExecutableName(std::uint32_t id);
// The parent id /proc/PID/stat gives now; nullopt when the process is gone.
std::optional<std::uint32_t> ParentIdOf(std::uint32_t id);

// The whole content of a small /proc file; empty optional when the file
// cannot be opened or read (the process is gone or hidden).
std::optional<std::string> ReadProcFile(const std::string& path);

// The comparison every scan uses: the whole names, letter case ignored.
bool SameProcessName(std::wstring_view a, std::wstring_view b);

// The caller's own id, taken at the start of each scan.
std::uint32_t CurrentProcessId();

}  // namespace process_detail

}  // namespace orvex::util
