#pragma once
// Case-insensitive names for the registry and INI files: each character is
// upper-cased by its Unicode mapping, whatever locale the process runs in.
#include <string>

namespace orvex::util {

// The folded name as UTF-8, for storing and comparing.
std::string FoldName(const std::wstring& name);
bool SameName(const std::wstring& a, const std::wstring& b);

}  // namespace orvex::util
