#pragma once
// Unique names and the temporary folder.
#include <string>

namespace orvex::util {

// A new random GUID as "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}": 38
// characters, upper-case hexadecimal except the third group, which is lower
// case. Empty when the system has no randomness to give.
std::wstring MakeGuidString();

// Creates a new empty file in the temporary folder whose name starts with the
// first three characters of the prefix and ends in ".tmp"; its path, or the
// empty text when none could be created.
std::wstring GetTempFilePath(const std::wstring& prefix);

// The temporary folder, "/" and the name; created with its parents.
std::wstring MakeTempSubdir(const std::wstring& name);

// Copies the running program into the temporary folder under its own file
// name, replacing an earlier copy, and keeps it executable. The path of the
// copy, or the empty text.
std::wstring CopySelfToTemp();

}  // namespace orvex::util
