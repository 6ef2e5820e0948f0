#pragma once
// Appending a package to a copy of an executable.

#include <string>

namespace orvex::pack {

// Writes `output`: the executable image of `executable` followed by the bytes of
// `package`, with the executable's permission bits. A package the executable
// already carried is dropped first, so appending again replaces it. Returns
// true when such a package was dropped. Throws std::runtime_error with a
// message for the user.
bool AppendPackage(const std::string& executable, const std::string& package,
                   const std::string& output);

}  // namespace orvex::pack
