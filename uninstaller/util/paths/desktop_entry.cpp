/*
 * Turns shortcut data into the text of a Desktop Entry and splits argument texts into lists. An
 * Exec value passes through three layers in a fixed order: shell-like quoting of each part,
 * doubling of "%", then the escaping shared by the values taken from the entry. A reader undoes
 * them in reverse, so changing the order changes the command that is run.
 */
#include "uninstaller/util/paths/desktop_entry.h"

#include <glib.h>

#include <cwctype>
#include <memory>

namespace orvex::util {

namespace {

// One of these characters anywhere in an argument forces quotes around it.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::towlower(text[text.size() - suffix.size() + i]) != std::towlower(suffix[i])) {
      return false;
    }
  }
  return true;
}

struct StrvDeleter {
  void operator()(gchar** v) const { g_strfreev(v); }
};
struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};

}  // namespace

std::wstring DesktopEntryPath(const std::wstring& shortcut_path) {
  if (EndsWithNoCase(shortcut_path, L".lnk")) {
    return shortcut_path.substr(0, shortcut_path.size() - 4) + L".desktop";
  }
  // ".desktop" is 8 characters long, so a name made of the suffix alone does not count as finished
  // and gets another one. Unlike ".lnk", this suffix is matched with its exact case.
  if (shortcut_path.size() > 8 && shortcut_path.ends_with(L".desktop")) return shortcut_path;
  return shortcut_path + L".desktop";
}

std::string QuoteExecArgument(const std::string& argument) {
  // An empty argument needs quotes too: written bare it would vanish from the command line, while
  // "" keeps its place.
  if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos) {
    return argument;
  }
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string EscapeDesktopValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      // A raw line break would end the value and let the rest be read as a new key line.
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == ' ' && i == 0) {
      // Spaces after the first character are kept as they are: two leading spaces become "\s" and
      // one plain space.
      out += "\\s";
    } else {
      out += c;
    }
  }
  return out;
}

std::string BuildExecValue(const DesktopEntry& entry) {
  // The program is always quoted, so a path with spaces can never be read as
  // a program plus arguments.
  std::string program = "\"";
  for (const char c : entry.program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') program += '\\';
    program += c;
  }
  program += '"';
  std::string command = program;
  for (const std::string& argument : entry.arguments) command += " " + QuoteExecArgument(argument);
  std::string exec;
  // Runs over the finished command, so the program path is covered as well: an argument 50% ends
  // up as 50%%.
  for (const char c : command) {
    exec += c;
    if (c == '%') exec += '%';
  }
  return exec;
}

std::string BuildDesktopEntryText(const DesktopEntry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + EscapeDesktopValue(entry.name) + "\n";
  // Backslashes are escaped twice on purpose: the argument a\b is quoted as "a\\b" and stored as
  // "a\\\\b".
  text += "Exec=" + EscapeDesktopValue(BuildExecValue(entry)) + "\n";
  text += "Path=" + EscapeDesktopValue(entry.working_folder) + "\n";
  text += "Icon=" + EscapeDesktopValue(entry.icon) + "\n";
  text += "Terminal=false\n";
  return text;
}

std::vector<std::string> SplitShortcutArguments(const std::string& text) {
  // GLib reports a blank text as an error, which would otherwise come back below as one blank
  // argument instead of none.
  if (text.find_first_not_of(" \t\n") == std::string::npos) return {};
  gchar** raw = nullptr;
  GError* raw_error = nullptr;
  if (!g_shell_parse_argv(text.c_str(), nullptr, &raw, &raw_error)) {
    // Only takes ownership, so that the error is freed on return.
    std::unique_ptr<GError, ErrorDeleter> error(raw_error);
    return {text};
  }
  std::unique_ptr<gchar*, StrvDeleter> argv(raw);
  std::vector<std::string> out;
  for (gchar** p = argv.get(); *p; ++p) out.emplace_back(*p);
  return out;
}

}  // namespace orvex::util
