#pragma once
// Deleting a folder with everything in it, without ever leaving the tree:
// a symbolic link inside is removed as a link, its target untouched, and a
// folder swapped for a link while we work is not followed either (every
// step goes through descriptors opened with O_NOFOLLOW).
#include <string>
#include <system_error>

namespace orvex::file {

// Removes `path` and everything below it. A link given as `path` is removed
// itself. True when nothing is left; `ec` holds the first failure.
bool RemoveTree(const std::string& path, std::error_code& ec);

}  // namespace orvex::file
