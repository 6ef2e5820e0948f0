#pragma once
// Folder listings. A listed path is the folder text as given, "/" and the
// entry name, by plain concatenation (a folder text ending in "/" gives a
// doubled separator, which the system accepts). "." and ".." are never
// listed; hidden entries are listed like any other; entries come in the order
// the file system returns them and are appended to the caller's lists.
// An entry is a folder when it is a directory itself: a symbolic link to a
// folder is listed as a file and never followed, so no listing can loop.
#include <string>
#include <vector>

namespace orvex::util {

// False when the folder cannot be listed; the lists are then untouched.
bool ListDirectory(const std::wstring& folder, std::vector<std::wstring>& folders,
                   std::vector<std::wstring>& files);

// Bare names of the executable programs (regular files with an execute bit)
// below the folder, depth first in discovery order, duplicates kept.
std::vector<std::wstring> FindExeFiles(const std::wstring& folder);

// True when ListDirectory appends nothing, also for a missing folder.
bool IsDirectoryEmpty(const std::wstring& folder);
// True when the folder cannot be opened or holds nothing but "." and "..".
bool HasNoEntries(const std::wstring& folder);

// Files go to the first list; a folder only when its name is one of the
// allowed names, compared exactly.
bool ListDirectoryFiltered(const std::wstring& folder, const std::vector<std::wstring>& allowed,
                           std::vector<std::wstring>& files, std::vector<std::wstring>& folders);

// Non-folder entries whose names match the wildcard pattern ("*" and "?",
// letter case ignored as the shell's search does; "*.*" and an empty pattern
// match every name), appended as the folder joined with the name by one "/".
// True when the search could start: the folder opened and some entry, "."
// and ".." included, matched.
bool ListFiles(const std::wstring& folder, const std::wstring& pattern,
               std::vector<std::wstring>& files);

}  // namespace orvex::util
