#pragma once
// The running program's own path and name, the temporary folder and the
// command-line arguments. On Linux the separator of these answers is "/".
#include <string>

namespace orvex::util {

std::wstring GetModulePath();   // from /proc/self/exe (cached)
std::wstring GetModuleDir();    // up to, not including, the last "/" (cached)
std::wstring GetModuleName();   // after the last "/" (cached)
std::wstring GetModuleTitle();  // the name without its last "." and what follows (cached)
std::wstring GetTempDir();      // $TMPDIR, else /tmp, without a trailing "/" (cached)

std::wstring GetFirstCommandArg();
std::wstring GetCommandArg(int index);

}  // namespace orvex::util
