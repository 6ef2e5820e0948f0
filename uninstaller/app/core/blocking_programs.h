#pragma once
// The programs that must not run while their installation is removed, and
// the check that asks the user to end them.
#include <functional>
#include <string>
#include <vector>

#include "uninstaller/app/core/install_folder_guard.h"

namespace orvex::uninstaller {

// The executables under the install folder (any depth, search order, duplicates
// kept), then the host's name, less every entry that is exactly the
// uninstaller's name. The folder is searched only when it is an installation
// (CheckInstallFolder): a record naming "/" or a home must not walk the whole
// system. Otherwise, and for an empty folder text, only the host's name.
std::vector<std::wstring> GetBlockingProcessNames(const std::wstring& installFolder,
                                                  const ProtectedFolders& protect);

// The answer of the question "a program is running, continue?": 2 means
// continue (end them), anything else quit.
using AskToEndPrograms = std::function<int()>;

// Repeats until no blocking program runs: asks, and on "continue" ends every
// matching process (never the caller's own), waits 200 ms and looks again.
// False when the user chose to quit; nothing has been ended then.
bool RunBlockingProgramCheck(const std::vector<std::wstring>& names, const AskToEndPrograms& ask);

}  // namespace orvex::uninstaller
