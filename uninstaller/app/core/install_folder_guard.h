#pragma once
// Whether a folder named by the install record may be deleted. The record is
// plain data anyone can edit; a value pointing at the wrong folder must never
// cost a user their files.
#include <string>
#include <vector>

namespace orvex::uninstaller {

// Folders a removal must neither delete nor contain: the root, system folders,
// home folders, XDG user and base folders, mount points. OS byte paths.
struct ProtectedFolders {
  std::vector<std::string> folders;
};

struct FolderVerdict {
  bool removable = false;
  std::string reason;  // why not, for the debug line; empty when removable
};

// Removable only when the folder is absolute, exists, holds the host or the
// uninstaller as a regular file directly inside it, and neither its written
// form nor the folder it resolves to is or contains a protected folder.
FolderVerdict CheckInstallFolder(const std::wstring& folder, const ProtectedFolders& protect);

// The system's protected folders: a fixed list of system folders, every home
// folder of the user database, $HOME, the XDG user and base folders of those
// homes' owners as given (homes), and every mount point of /proc/self/mountinfo.
ProtectedFolders GatherProtectedFolders(const std::vector<std::string>& userHomes);

// The XDG user folder a user-dirs.dirs text names for the key (for instance
// "XDG_DESKTOP_DIR"), "$HOME" expanded to the given home; empty when absent.
std::string UserDirFromConfig(const std::string& configText, const std::string& key,
                              const std::string& home);

}  // namespace orvex::uninstaller
