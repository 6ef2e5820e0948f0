#pragma once
// Finding a served file on disk by name as the package finds its entries:
// pages written against the package name files without minding case, and
// must work the same when their files are loose on disk.
#include <optional>
#include <string>

namespace orvex {

// The path of the existing file or folder that `path` (absolute) names: the
// exact path when it exists; otherwise each component that does not exist
// as written is matched against its folder's entries without regard to case
// (the package's comparison), the first match in name order winning. None
// when some component has no match.
std::optional<std::string> FindDiskPathIgnoringCase(const std::string& path);

}  // namespace orvex
