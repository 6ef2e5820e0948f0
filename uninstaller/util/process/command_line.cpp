/*
 * Converts between one command-line text and a list of arguments. Splitting goes through the
 * locale's bytes, where GLib's g_shell_parse_argv does the parsing, and back to wide text;
 * SplitCommandLine also turns exceptions into false. Quoting works on wide text alone and follows
 * the same shell rules, so joined arguments can be split again.
 */
#include "uninstaller/util/process/command_line.h"

#include <glib.h>

#include <memory>

#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace process_detail {
namespace {

struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

}  // namespace

std::optional<std::vector<std::string>> SplitCommandLineNative(const std::wstring& commandLine) {
  const std::string native = WideToAnsi(commandLine);
  gint argc = 0;
  gchar** raw = nullptr;
  GError* rawError = nullptr;
  const bool ok = g_shell_parse_argv(native.c_str(), &argc, &raw, &rawError);
  // Both results are owned from here on, so every return frees them; unique_ptr does not call its
  // deleter for a null pointer.
  std::unique_ptr<gchar*, StrvFree> argv(raw);
  std::unique_ptr<GError, ErrorFree> error(rawError);
  if (!ok || argc <= 0) return std::nullopt;
  return std::vector<std::string>(argv.get(), argv.get() + argc);
}

}  // namespace process_detail

bool SplitCommandLine(const std::wstring& commandLine, std::vector<std::wstring>& args) {
  try {
    const auto native = process_detail::SplitCommandLineNative(commandLine);
    if (!native) return false;
    args.clear();
    for (const auto& arg : *native) args.push_back(AnsiToWide(arg));
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

bool PlainArgumentChar(wchar_t c) {
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) {
    return true;
  }
  return std::wstring_view(L"_-+=:,./@%").find(c) != std::wstring_view::npos;
}

}  // namespace

std::wstring QuoteCommandLineArgument(const std::wstring& argument) {
  // An empty argument counts as not plain and is written as '', since without quotes it would
  // vanish when split.
  bool plain = !argument.empty();
  for (const wchar_t c : argument) plain = plain && PlainArgumentChar(c);
  if (plain) return argument;
  std::wstring quoted = L"'";
  for (const wchar_t c : argument) {
    if (c == L'\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      quoted += L"'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += L'\'';
  return quoted;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const auto& arg : args) {
    if (!line.empty()) line += L' ';
    line += QuoteCommandLineArgument(arg);
  }
  return line;
}

}  // namespace orvex::util
