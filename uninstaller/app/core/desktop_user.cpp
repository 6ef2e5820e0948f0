/*
 * Works out whose folders a removal touches and whether it must be started again as root.
 * DesktopUserOfRoot gives the user behind a root process, and PlacesForUser turns that user, or
 * none, into the desktop, menu, policy and protected folders. The overload with a scope calls the
 * plain one and then narrows the menu list, so it depends on the order in which that list was
 * filled. NeedsAdministratorRights decides about the restart, ElevatedCommand builds its argument
 * list, and ElevationFailedNotice supplies the text for a refusal.
 */
#include "uninstaller/app/core/desktop_user.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "uninstaller/app/core/elevation_policy.h"
#include "uninstaller/app/core/install_folder_guard.h"
#include "uninstaller/app/core/product.h"
#include "uninstaller/util/paths/known_folders.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/process/shell_user.h"
#include "uninstaller/util/process/user_identity.h"
#include "uninstaller/util/registry/registry.h"

namespace orvex::uninstaller {

namespace util = orvex::util;

namespace {

// A missing or unreadable file gives an empty text, so the lookup in it finds nothing and the
// caller takes its default.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A relative value counts as unset, so no folder is ever built relative to the working directory.
std::string EnvPath(const char* name) {
  const char* value = ::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

// Also none when the user found is root itself; PlacesForUser then falls back to the process's own
// environment.
std::optional<util::ProcessToken> DesktopUserOfRoot() {
  if (::geteuid() != 0) return std::nullopt;
  const auto uid = util::process_detail::FindShellUserId();
  if (!uid || *uid == 0) return std::nullopt;
  return util::process_detail::TokenForUser(*uid);
}

RemovalPlaces PlacesForUser(const std::optional<util::ProcessToken>& user) {
  RemovalPlaces places;
  places.menuFolders.push_back(util::GetCommonProgramsDir());
  std::string home;
  if (user) {
    home = util::ToOsPath(user->homeFolder);
    // Without an absolute home the desktop folder stays unset and the machine-wide menu folder is
    // the only one.
    if (!home.empty() && home[0] == '/') {
      std::string desktop = UserDirFromConfig(ReadWholeFile(home + "/.config/user-dirs.dirs"),
                                              "XDG_DESKTOP_DIR", home);
      if (desktop.empty()) desktop = home + "/Desktop";
      places.desktopFolder = util::FromOsPath(desktop);
      places.menuFolders.push_back(util::FromOsPath(home + "/.local/share/applications"));
    }
  } else {
    places.desktopFolder = util::GetDesktopDir();
    std::string data = EnvPath("XDG_DATA_HOME");
    if (data.empty() && !EnvPath("HOME").empty()) data = EnvPath("HOME") + "/.local/share";
    if (!data.empty()) places.menuFolders.push_back(util::FromOsPath(data + "/applications"));
  }
  places.policyFile = PolicyFilePath();
  // The user's home is handed over because a root process may have its own HOME, which would leave
  // this user's folders out.
  places.protect = GatherProtectedFolders(home.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{home});
  return places;
}

namespace {

// The folder's parent exists and the caller cannot create or delete in it.
bool ParentNotWritable(const std::wstring& installFolder) {
  // Removing a folder changes its parent, hence the test of the parent: "/opt/app" tests "/opt",
  // and "/app" tests "/". The path must come without a trailing slash, since "/opt/app/" would
  // test the folder itself. A missing parent gives false.
  if (installFolder.empty()) return false;
  std::string parent = util::ToOsPath(installFolder);
  const size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return false;
  parent = slash == 0 ? "/" : parent.substr(0, slash);
  return ::access(parent.c_str(), F_OK) == 0 && ::access(parent.c_str(), W_OK | X_OK) != 0;
}

}  // namespace

RemovalPlaces PlacesForUser(const std::optional<util::ProcessToken>& user, InstallScope scope) {
  RemovalPlaces places = PlacesForUser(user);
  // The machine-wide folder is first, the user's (when there is one) second.
  if (scope == InstallScope::Machine) {
    places.menuFolders.resize(1);
  } else {
    // Without a user folder the list ends up empty, so a per-user removal never falls back to the
    // machine-wide folder.
    places.menuFolders.erase(places.menuFolders.begin());
  }
  return places;
}

bool NeedsAdministratorRights(const std::wstring& installFolder, InstallScope scope) {
  if (::geteuid() == 0) return false;
  return scope == InstallScope::Machine || ParentNotWritable(installFolder);
}

ElevationNotice ElevationFailedNotice(const std::string& installedUninstaller) {
  return {"卸载需要管理员权限",
          "未能获得授权：没有运行的身份验证代理，或授权被拒绝。请在终端中运行：\n\npkexec \"" +
              installedUninstaller + "\""};
}

std::vector<std::string> ElevatedCommand(const std::string& program, const std::string& argument,
                                         const std::string& display, const std::string& xauthority,
                                         const std::string& policyProgram) {
  // The installed action names the program: pkexec runs it directly, keeps
  // the display itself and asks with the action's message.
  if (!policyProgram.empty() && (policyProgram == program || policyProgram == argument)) {
    // When only the argument matches, the running program is left out: the installed one starts
    // and gets its own path as the argument.
    return {"pkexec", policyProgram, argument};
  }
  // Each element is one argument, so paths with spaces need no quoting. The assignments must stand
  // before the program, because env takes the first word without "=" as the command.
  std::vector<std::string> command = {"pkexec", "env"};
  if (!display.empty()) command.push_back("DISPLAY=" + display);
  if (!xauthority.empty()) command.push_back("XAUTHORITY=" + xauthority);
  command.push_back(program);
  command.push_back(argument);
  return command;
}

}  // namespace orvex::uninstaller
