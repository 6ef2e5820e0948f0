#pragma once
// Building a freedesktop Desktop Entry, the Linux form of a shell link. Pure
// text work, kept apart from the file writing so it can be checked alone.
#include <string>
#include <vector>

namespace orvex::util {

// A shortcut name "X.lnk" (any letter case) becomes "X.desktop"; a name that
// already ends in ".desktop" stays; any other name gets ".desktop" appended,
// since desktops and menus ignore files without it.
std::wstring DesktopEntryPath(const std::wstring& shortcut_path);

// One argument of an Exec key, before the key's string escaping: quoted with
// double quotes when it holds a reserved character, with the double quote,
// backquote, dollar sign and backslash escaped inside the quotes.
std::string QuoteExecArgument(const std::string& argument);

// A value of a string key: backslash, newline, tab and carriage return as
// escapes, a leading space as "\s" (it would be trimmed otherwise).
std::string EscapeDesktopValue(const std::string& value);

struct DesktopEntry {
  std::string name;
  std::string program;  // always quoted in Exec
  std::vector<std::string> arguments;
  std::string working_folder;
  std::string icon;
};

// The Exec value: program and arguments quoted, "%" doubled (field codes).
std::string BuildExecValue(const DesktopEntry& entry);
std::string BuildDesktopEntryText(const DesktopEntry& entry);

// Splits an arguments text with POSIX shell quoting rules, as the host splits
// its command lines. A text that does not parse is kept as one argument.
std::vector<std::string> SplitShortcutArguments(const std::string& text);

}  // namespace orvex::util
