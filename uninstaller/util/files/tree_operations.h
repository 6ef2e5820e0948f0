#pragma once
// Deleting, moving and copying folder trees with std::filesystem: no dialog,
// no recycle bin, no confirmation; existing targets are replaced and existing
// folders merged, as the shell's silent file operation does.
#include <string>

// Deletes a folder with everything below it, or a single file. A symbolic
// link is removed itself, never followed. False when the path does not exist
// or something could not be deleted; what was deleted before stays deleted.
bool RemoveDirectoryTree(const std::wstring& path);

// Moves every entry of the source folder into the target folder (created with
// its parents); removes the emptied source when asked.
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
