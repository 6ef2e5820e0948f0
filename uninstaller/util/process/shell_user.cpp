/*
 * Works out which user id the desktop session belongs to by trying sources in turn and returning
 * the first id found. FindShellUserId reads the environment, cuts $DISPLAY down to a bare number,
 * and uses it first to match session records and then to name an X socket. The helpers report a
 * missing or malformed source as an empty optional, which moves the search on.
 */
#include "uninstaller/util/process/shell_user.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace orvex::util {

namespace process_detail {
namespace {

std::optional<std::uint32_t> ParseUid(const char* text) {
  if (!text || !*text) return std::nullopt;
  std::uint64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    // Checked after each digit, so value is below 2^32 before the next multiplication and cannot
    // overflow 64 bits: 4294967294 passes, 4294967295 does not.
    if (value >= UINT32_MAX) return std::nullopt;  // (uid_t)-1 is "no user"
  }
  return static_cast<std::uint32_t>(value);
}

// ":0", ":0.0", "unix:1" name displays of this machine; "host:10.0" (for
// example a forwarded display) does not.
std::optional<std::string> LocalDisplayNumber(const std::string& display) {
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return std::nullopt;
  std::string number = display.substr(colon + 1);
  // Drops the screen part, "0.1" becoming "0"; without a dot, find gives npos and the whole text
  // stays.
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return number;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

std::optional<std::uint32_t> LogindSessionUser(const std::string& folder,
                                               const std::string& number) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  std::optional<std::uint32_t> inactive;
  while (const dirent* item = readdir(dir.get())) {
    const std::string name = item->d_name;
    // logind keeps a FIFO ending in .ref beside a session's record, and opening one for reading
    // can block.
    if (name.starts_with('.') || name.ends_with(".ref")) continue;
    std::ifstream in(folder + "/" + name);
    std::string line;
    std::optional<std::uint32_t> uid;
    std::optional<std::string> display;
    bool active = false;
    while (std::getline(in, line)) {
      if (line.starts_with("UID=")) uid = ParseUid(line.c_str() + 4);
      if (line.starts_with("DISPLAY=")) display = LocalDisplayNumber(line.substr(8));
      if (line == "ACTIVE=1") active = true;
    }
    // An empty display compares unequal to the number, so a record without a local DISPLAY is
    // skipped, as is a file that could not be opened.
    if (!uid || display != number) continue;
    if (active) return uid;
    // Keeps the first match but reads on, since an active session may still follow.
    if (!inactive) inactive = uid;
  }
  return inactive;
}

std::optional<std::uint32_t> DisplaySocketOwner(const std::string& folder,
                                                const std::string& number) {
  struct stat st {};
  if (stat((folder + "/X" + number).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    return std::nullopt;
  }
  // A system X server runs as root; its socket tells nothing about the user.
  if (st.st_uid == 0) return std::nullopt;
  return static_cast<std::uint32_t>(st.st_uid);
}

}  // namespace

std::optional<std::uint32_t> FindShellUserId(const ShellUserSources& sources) {
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    // Uid 0 counts as an answer here, so a caller that needs an ordinary user must test for it.
    if (const auto uid = ParseUid(std::getenv(variable))) return uid;
  }
  const char* display = std::getenv("DISPLAY");
  if (const auto number = LocalDisplayNumber(display ? display : "")) {
    if (const auto uid = LogindSessionUser(sources.sessionsFolder, *number)) return uid;
    if (const auto uid = DisplaySocketOwner(sources.x11SocketFolder, *number)) return uid;
  }
  // A caller without root's rights already has the session user's rights.
  if (geteuid() != 0) return static_cast<std::uint32_t>(geteuid());
  return std::nullopt;
}

}  // namespace process_detail

}  // namespace orvex::util
