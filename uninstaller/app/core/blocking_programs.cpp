#include "uninstaller/app/core/blocking_programs.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <unistd.h>

#include "uninstaller/app/core/product.h"
#include "uninstaller/util/files/listing.h"
#include "uninstaller/util/process/debug_line.h"
#include "uninstaller/util/process/proc_snapshot.h"
#include "uninstaller/util/process/process_scan.h"

namespace orvex::uninstaller {

std::vector<std::wstring> GetBlockingProcessNames(const std::wstring& installFolder,
                                                  const ProtectedFolders& protect) {
  std::vector<std::wstring> names;
  if (CheckInstallFolder(installFolder, protect).removable) {
    names = orvex::util::FindExeFiles(installFolder);
  }
  names.push_back(kHostProgram);
  std::erase(names, kUninstallerProgram);
  return names;
}

namespace {

// The first process in /proc order that runs under a blocking name, the
// caller's own process left out: it is never ended, so counting it would
// ask the same question for ever.
bool AnyOtherProcessRunning(const std::vector<std::wstring>& names) {
  namespace detail = orvex::util::process_detail;
  const auto snapshot = detail::TakeProcessSnapshot();
  if (!snapshot) return false;
  const auto self = static_cast<std::uint32_t>(::getpid());
  for (const detail::ProcessEntry& entry : *snapshot) {
    if (entry.id == self) continue;
    for (const std::wstring& name : names) {
      if (detail::SameProcessName(name, entry.exeName)) {
        orvex::util::process_detail::WriteDebugLine(L"running process：");
        orvex::util::process_detail::WriteDebugLine(name);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool RunBlockingProgramCheck(const std::vector<std::wstring>& names, const AskToEndPrograms& ask) {
  // A scan that cannot be taken lets the check pass.
  while (AnyOtherProcessRunning(names)) {
    if (ask() != 2) return false;
    // Skips the caller's own process whatever its name, and writes the
    // "cannot open" line for a process it may not end.
    orvex::util::KillProcess(names);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

}  // namespace orvex::uninstaller
