#pragma once
// Deleting, moving and copying folder trees: no dialog,
// no recycle bin, no confirmation; existing targets are replaced and existing
// folders merged, as the shell's silent file operation does.
#include <string>

namespace orvex::util {

// Deletes a folder with everything below it, or a single file. The path's
// trailing "/" and "." components are dropped first and the entry it then
// names is examined without following it: a symbolic link is removed itself,
// never followed, also when written "link/" or "link/.". Folders below are
// entered without following links and removed with rmdir once emptied; a
// folder of the caller's that is read-only (or unreadable) to its owner gets
// the owner's rights back first, as the owner may always do. False
// when the path does not exist, names no entry ("/", a last component ".."),
// or something could not be deleted; what was deleted before stays deleted.
bool RemoveDirectoryTree(const std::wstring& path);

// Moves every entry of the source folder into the target folder (created with
// its parents); removes the emptied source (rmdir) when asked.
bool MoveDirectoryContents(const std::wstring& source, const std::wstring& target,
                           bool remove_source);
// Copies every entry of the source folder into the target folder (created).
bool CopyDirectoryContents(const std::wstring& source, const std::wstring& target);
// Moves the source folder itself into the target folder (created).
bool MoveDirectory(const std::wstring& source, const std::wstring& target);

// Creates the folder with every missing parent: 0 when it was created, EEXIST
// when it already existed (as a folder or as a file), else the errno of the
// step that failed (ENOENT for an empty text).
int CreateDirectoryTree(const std::wstring& folder);

}  // namespace orvex::util
