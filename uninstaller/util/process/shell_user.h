#pragma once
// Finding the desktop session's user.
#include <cstdint>
#include <optional>
#include <string>

namespace orvex::util {

namespace process_detail {

struct ShellUserSources {
  std::string sessionsFolder = "/run/systemd/sessions";  // logind's session records
  std::string x11SocketFolder = "/tmp/.X11-unix";        // the X servers' sockets
};

// PKEXEC_UID, SUDO_UID, the logind session on $DISPLAY (an active one first),
// the owner of $DISPLAY's socket when that is not root, else the caller itself
// unless it is root.
std::optional<std::uint32_t> FindShellUserId(const ShellUserSources& sources = {});

}  // namespace process_detail

}  // namespace orvex::util
