#pragma once
// Diagnostics of the process helpers. The uninstaller has no debugger output on
// Linux; standard error is where a developer looks, and the user never sees it.
#include <string_view>

namespace orvex::util {

namespace process_detail {

// Writes one line (the text and a line feed) to standard error in one write.
void WriteDebugLine(std::wstring_view text);

}  // namespace process_detail

}  // namespace orvex::util
