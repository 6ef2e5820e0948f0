#pragma once
// Listing a package as the host would mount it.

#include <ostream>
#include <string>

namespace orvex::pack {

// One line per file in archive order: size in bytes, two spaces, path. A file
// that is an executable with a package appended lists that package. Throws
// std::runtime_error (or PackageError) with a message for the user.
void ListPackage(const std::string& path, const std::string& password, std::ostream& out);

}  // namespace orvex::pack
