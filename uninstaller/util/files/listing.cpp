/*
 * Lists folders by reading DirReader entries and telling folders from files with IsFolderEntry.
 * ListDirectory, ListDirectoryFiltered and ListFiles read one level and append to the caller's
 * vectors, while FindExeFiles descends through FindExeFilesInto. Entries are examined by raw name
 * relative to the open folder's descriptor, and names are converted to wide text for the results.
 */
#include "uninstaller/util/files/listing.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

#include "uninstaller/util/files/dir_reader.h"
#include "uninstaller/util/paths/os_path.h"

namespace orvex::util {

namespace {

// d_type answers for most file systems; the others say DT_UNKNOWN and are
// asked with fstatat, without following a symbolic link.
bool IsFolderEntry(int dir_fd, const dirent* entry) {
  // A symbolic link has its own type, DT_LNK, so it is answered here as not a folder, even when it
  // points to one.
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  struct stat st;
  // An entry that cannot be examined counts as a file.
  return fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// A program is a regular file, or a link to one, with any execute bit.
bool IsExecutableFile(int dir_fd, const char* name) {
  struct stat st;
  // Flag 0 makes fstatat follow links, unlike IsFolderEntry, so a link is judged by its target; a
  // link to a folder fails S_ISREG and is dropped.
  return fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

void FindExeFilesInto(const std::wstring& folder, std::vector<std::wstring>& out) {
  DirReader dir(ToOsPath(folder));
  // A subfolder that cannot be opened is skipped, and what was found elsewhere stays in the list.
  if (!dir.IsOpen()) return;
  while (const dirent* entry = dir.Next()) {
    if (DirReader::IsDotOrDotDot(entry->d_name)) continue;
    if (IsFolderEntry(dir.Fd(), entry)) {
      // The full path is needed only to descend; the names pushed below carry no folder, so equal
      // names from different subfolders cannot be told apart.
      FindExeFilesInto(folder + L"/" + FromOsPath(entry->d_name), out);
    } else if (IsExecutableFile(dir.Fd(), entry->d_name)) {
      out.push_back(FromOsPath(entry->d_name));
    }
  }
}

bool MatchesPattern(const std::string& pattern, const char* name) {
  // fnmatch would demand a dot for "*.*" and so miss a name like "README"; this shortcut accepts
  // it.
  if (pattern.empty() || pattern == "*.*") return true;
  // Without FNM_PERIOD a leading dot is ordinary text, so "*" matches hidden names too.
  return fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0;
}

}  // namespace

bool ListDirectory(const std::wstring& folder, std::vector<std::wstring>& folders,
                   std::vector<std::wstring>& files) {
  DirReader dir(ToOsPath(folder));
  if (!dir.IsOpen()) return false;
  while (const dirent* entry = dir.Next()) {
    if (DirReader::IsDotOrDotDot(entry->d_name)) continue;
    std::wstring path = folder + L"/" + FromOsPath(entry->d_name);
    (IsFolderEntry(dir.Fd(), entry) ? folders : files).push_back(std::move(path));
  }
  return true;
}

std::vector<std::wstring> FindExeFiles(const std::wstring& folder) {
  std::vector<std::wstring> found;
  if (!folder.empty()) FindExeFilesInto(folder, found);
  return found;
}

bool IsDirectoryEmpty(const std::wstring& folder) {
  std::vector<std::wstring> folders;
  std::vector<std::wstring> files;
  // The result is not needed: a folder that cannot be opened leaves both lists empty and so counts
  // as empty.
  ListDirectory(folder, folders, files);
  return folders.empty() && files.empty();
}

bool HasNoEntries(const std::wstring& folder) {
  DirReader dir(ToOsPath(folder));
  if (!dir.IsOpen()) return true;
  while (const dirent* entry = dir.Next()) {
    // Stops at the first real entry, so a large folder is not read to its end as in
    // IsDirectoryEmpty.
    if (!DirReader::IsDotOrDotDot(entry->d_name)) return false;
  }
  return true;
}

bool ListDirectoryFiltered(const std::wstring& folder, const std::vector<std::wstring>& allowed,
                           std::vector<std::wstring>& files, std::vector<std::wstring>& folders) {
  DirReader dir(ToOsPath(folder));
  if (!dir.IsOpen()) return false;
  while (const dirent* entry = dir.Next()) {
    if (DirReader::IsDotOrDotDot(entry->d_name)) continue;
    const std::wstring name = FromOsPath(entry->d_name);
    if (!IsFolderEntry(dir.Fd(), entry)) {
      // The allowed names restrict folders only; each file is listed whatever its name.
      files.push_back(folder + L"/" + name);
    } else if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) {
      folders.push_back(folder + L"/" + name);
    }
  }
  return true;
}

bool ListFiles(const std::wstring& folder, const std::wstring& pattern,
               std::vector<std::wstring>& files) {
  DirReader dir(ToOsPath(folder));
  if (!dir.IsOpen()) return false;
  const std::string os_pattern = ToOsPath(pattern);
  // Adds the separator only where it is missing: "/opt" and "/opt/" both give "/opt/a". An empty
  // folder text adds none.
  const std::wstring prefix = folder.empty() || folder.back() == L'/' ? folder : folder + L"/";
  bool any_match = false;
  while (const dirent* entry = dir.Next()) {
    if (!MatchesPattern(os_pattern, entry->d_name)) continue;
    // Set before "." and ".." are dropped, so an empty folder searched with "*" returns true with
    // no files added, while "*.txt" there returns false.
    any_match = true;
    if (DirReader::IsDotOrDotDot(entry->d_name) || IsFolderEntry(dir.Fd(), entry)) continue;
    files.push_back(prefix + FromOsPath(entry->d_name));
  }
  return any_match;
}

}  // namespace orvex::util
