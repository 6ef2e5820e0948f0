#pragma once
// The one place where wide path texts meet the operating system: paths go out
// and come back in the locale's character set, as every other system text of
// the library does (UTF-8 on every current Linux desktop). File names are
// bytes, not text: a name the charset cannot decode comes back with stand-ins
// for its stray bytes (see OsBytesToWide), so it round-trips to the same file.
#include <string>
#include <string_view>

#include "uninstaller/util/text/convert.h"

namespace orvex::util {

inline std::string ToOsPath(std::wstring_view path) { return WideToOsBytes(path); }
inline std::wstring FromOsPath(std::string_view path) { return OsBytesToWide(path); }

}  // namespace orvex::util
