#pragma once
// Path rules shared by IO and NET: what counts as a file or a folder, the
// folder a file lives in, creating folders, deleting and copying files.
// Paths are used as the page gives them (absolute, or relative to the
// host's current folder).
#include <string>

namespace orvex::file {

// True when something that is not a folder exists at the path (links followed).
bool FileExists(const std::string& path);
// True when a regular file exists at the path (links followed): what the
// reading operations accept. A FIFO or a device reads as a missing file.
bool RegularFileExists(const std::string& path);
// True when a folder exists at the path (links followed).
bool DirectoryExists(const std::string& path);
// The folder that holds `path` ("." for a bare name).
std::string FolderOf(const std::string& path);
// Creates the folder with every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& folder);
// Deletes the file (a link itself, never its target); folders are refused.
bool DeleteFileAt(const std::string& path);

// Copies the bytes of `source` to `target`. With `keepExisting` an existing
// target stays untouched and the copy fails (EEXIST). `error` receives the
// errno of a failure, 0 on success. A file is never copied onto itself
// (EINVAL; EEXIST with `keepExisting`). Only a regular file is copied
// (ENOENT for anything else at `source`), and only onto a regular file or a
// new one (EINVAL for a FIFO or a device at `target`, which stays as it is);
// no open waits.
bool CopyFileTo(const std::string& source, const std::string& target, bool keepExisting,
                int& error);

}  // namespace orvex::file
