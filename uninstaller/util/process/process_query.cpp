/*
 * Reads the command line and the identity of another process from its files under /proc. Each
 * query reads its file once and parses that text, so the values of one answer come from one
 * moment. The lookup by name first turns the name into an id with FindProcessId and then reads the
 * status file. A process that has ended by then, an unreadable file or a missing field gives false
 * or an empty result.
 */
#include "uninstaller/util/process/process_query.h"

#include <sstream>
#include <vector>

#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/proc_snapshot.h"
#include "uninstaller/util/process/process_scan.h"
#include "uninstaller/util/process/user_identity.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

std::optional<std::string> ReadProcFile(std::uint32_t id, const char* leaf) {
  if (id == 0) return std::nullopt;
  return process_detail::ReadProcFile("/proc/" + std::to_string(id) + "/" + leaf);
}

// "Uid:\treal\teffective\tsaved\tfs" and the like: the field at index.
std::optional<std::uint32_t> StatusNumber(const std::string& status, const std::string& key,
                                          int index) {
  // The key carries its colon and is cut off before the numbers are read. For "Uid: 1000 0 0 0"
  // and index 1 the loop reads 1000, then 0, and returns 0. Only the first line with the key
  // counts, and too few numbers on it give an empty result.
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with(key)) continue;
    std::istringstream fields(line.substr(key.size()));
    unsigned long value = 0;
    for (int i = 0; i <= index; ++i) {
      if (!(fields >> value)) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
  }
  return std::nullopt;
}

std::vector<std::uint32_t> StatusGroups(const std::string& status) {
  std::vector<std::uint32_t> groups;
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("Groups:")) continue;
    // 7 is the length of "Groups:". A line with no numbers after it leaves the list empty, which
    // is a valid answer.
    std::istringstream fields(line.substr(7));
    unsigned long value = 0;
    while (fields >> value) groups.push_back(static_cast<std::uint32_t>(value));
  }
  return groups;
}

}  // namespace

bool GetProcessCommandLine(std::uint32_t id, std::wstring& commandLine) {
  try {
    const auto data = ReadProcFile(id, "cmdline");
    if (!data) return false;
    // Arguments end with a NUL each; a program that rewrote its argument area
    // may leave text without one, which is then the last argument.
    std::vector<std::wstring> args;
    size_t start = 0;
    // For "ls", NUL, "-l", NUL (6 bytes) the passes start at 0 and 3, and the next start, 6, ends
    // the loop. Two NULs in a row yield an empty argument, which is kept.
    while (start < data->size()) {
      size_t end = data->find('\0', start);
      if (end == std::string::npos) end = data->size();
      args.push_back(AnsiToWide(std::string_view(*data).substr(start, end - start)));
      start = end + 1;
    }
    commandLine = JoinCommandLine(args);
    return true;
  } catch (...) {
    return false;
  }
}

std::optional<ProcessToken> GetProcessTokenByName(const std::wstring& name) {
  try {
    if (name.empty()) return std::nullopt;
    std::uint32_t id = 0;
    if (!FindProcessId(name, id)) return std::nullopt;
    const auto status = ReadProcFile(id, "status");
    if (!status) return std::nullopt;
    // Field 1 is the effective id, the one that decides access rights; field 0 would be the real
    // id.
    const auto uid = StatusNumber(*status, "Uid:", 1);
    const auto gid = StatusNumber(*status, "Gid:", 1);
    if (!uid || !gid) return std::nullopt;
    ProcessToken token;
    token.uid = *uid;
    token.gid = *gid;
    token.groups = StatusGroups(*status);
    process_detail::FillUserNames(token);
    return token;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace orvex::util
