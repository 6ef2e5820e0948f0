#pragma once
// How package entries are named in the table and how names are compared.

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The entry's path as the archive reports it, made safe to use below a virtual
// folder: "\" becomes "/", empty and "." segments go, ".." removes the segment
// before it. A path that would climb above its virtual folder, or that is empty
// once normalised, gives nullopt (the entry is left out of the table). A leading
// "/" therefore only makes an absolute name relative to the virtual folder.
std::optional<std::string> NormaliseEntryPath(std::string_view archivePath);

// virtualFolder + "/" (added when missing) + entryPath; an empty virtual folder
// gives the bare entry path.
std::string MakeEntryName(std::string_view virtualFolder, std::string_view entryPath);

// The key names are indexed by: UTF-8 text lower-cased code point by code point
// (Unicode simple case mapping), so lookups ignore case. Bytes that are not valid
// UTF-8 are kept as they are.
std::string FoldNameCase(std::string_view name);

}  // namespace orvex
