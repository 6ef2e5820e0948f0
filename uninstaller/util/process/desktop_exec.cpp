/*
 * Builds the Exec value of a desktop entry in two layers. Each argument is quoted first, then the
 * joined line is escaped as a string value; a reader undoes them in reverse, so the order must
 * stay.
 */
#include "uninstaller/util/process/desktop_exec.h"

namespace orvex::util {

namespace process_detail {

std::wstring QuoteDesktopExecArgument(const std::wstring& argument) {
  static constexpr std::wstring_view kReserved = L" \t\n\"'\\><~|&;$*?#()`";
  bool quote = argument.empty();
  for (const wchar_t c : argument) quote = quote || kReserved.find(c) != std::wstring_view::npos;
  std::wstring out;
  if (quote) out += L'"';
  for (const wchar_t c : argument) {
    // The percent sign is doubled with or without quotes: 50% becomes 50%% and stays unquoted.
    if (c == L'%') {
      out += L"%%";
    } else if (quote && (c == L'"' || c == L'`' || c == L'$' || c == L'\\')) {
      out += L'\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (quote) out += L'"';
  return out;
}

std::wstring EscapeDesktopValue(const std::wstring& value) {
  std::wstring out;
  for (const wchar_t c : value) {
    switch (c) {
      case L'\\':
        out += L"\\\\";
        break;
      case L'\n':
        out += L"\\n";
        break;
      case L'\t':
        out += L"\\t";
        break;
      case L'\r':
        out += L"\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::wstring DesktopExecValue(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += L' ';
    line += QuoteDesktopExecArgument(arg);
  }
  // Backslashes added by quoting are doubled here: the argument $5 is first "\$5" and ends as
  // "\\$5".
  return EscapeDesktopValue(line);
}

}  // namespace process_detail

}  // namespace orvex::util
