#pragma once
// Writing command lines into freedesktop Desktop Entry files.
#include <string>
#include <vector>

namespace orvex::util {

namespace process_detail {

// One argument of an Exec key: as it is, or in double quotes when it holds a
// reserved character (blank, quote, backslash, redirection, wildcard, ...),
// with ", `, $ and \ escaped inside; a literal '%' is doubled so that it is
// not read as a field code.
std::wstring QuoteDesktopExecArgument(const std::wstring& argument);

// The text of a string value: backslash, line feed, tab and carriage return
// escaped, as the Desktop Entry format requires of every value.
std::wstring EscapeDesktopValue(const std::wstring& value);

// The value of an Exec key for the program and its arguments, escaped.
std::wstring DesktopExecValue(const std::vector<std::wstring>& argv);

}  // namespace process_detail

}  // namespace orvex::util
