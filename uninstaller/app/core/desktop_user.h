#pragma once
// Whose desktop a removal works on. Run as root for a desktop user (through
// pkexec or sudo), the current user's registry, desktop and menu folders are
// that user's, never root's.
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/app/core/uninstall_worker.h"
#include "uninstaller/util/process/process_token.h"

namespace orvex::uninstaller {

// The desktop user a root process acts for: PKEXEC_UID, SUDO_UID, else the
// desktop session's owner; none when the caller is not root or acts for root.
std::optional<orvex::util::ProcessToken> DesktopUserOfRoot();

// The folders of the removal: the desktop and menu folders of the given user
// (from their home's user-dirs.dirs, else "Desktop" in their home), or the
// caller's own when none is given; the machine-wide menu folder first.
RemovalPlaces PlacesForUser(const std::optional<orvex::util::ProcessToken>& user);
// The same, with only the menu folder of the installation's scope: a
// system-wide installation has its entries in the machine-wide folder, a
// per-user one in the user's; the other installation's entries stay.
RemovalPlaces PlacesForUser(const std::optional<orvex::util::ProcessToken>& user,
                            InstallScope scope);

// For the installation being removed: a system-wide one always, a per-user one
// when its folder's parent cannot be written. Never for root.
bool NeedsAdministratorRights(const std::wstring& installFolder, InstallScope scope);

// What a user whose rights could not be raised (no polkit authentication
// agent runs, or the authorisation was refused) is told: what is needed, and
// the command that asks in a terminal instead (pkexec has a text prompt).
struct ElevationNotice {
  std::string headline;
  std::string details;  // ends with the command
};
ElevationNotice ElevationFailedNotice(const std::string& installedUninstaller);

// The command that starts the program again as root through pkexec. When the
// installed polkit action names the program or the argument (the installed
// uninstaller that the temporary copy stands for), pkexec runs that program
// with the argument, asks with the action's message and keeps the display as
// the action allows. Otherwise pkexec runs env, which carries the display
// over (pkexec clears the environment), and the prompt asks to run env.
std::vector<std::string> ElevatedCommand(const std::string& program, const std::string& argument,
                                         const std::string& display, const std::string& xauthority,
                                         const std::string& policyProgram = {});

}  // namespace orvex::uninstaller
