#pragma once
// The one place where wide path texts meet the operating system: paths go out
// and come back in the locale's character set, as every other system text of
// the library does (UTF-8 on every current Linux desktop).
#include <string>
#include <string_view>

#include "uninstaller/util/text/convert.h"

inline std::string ToOsPath(std::wstring_view path) { return WideToAnsi(path); }
inline std::wstring FromOsPath(std::string_view path) { return AnsiToWide(path); }
