// Desktop entries: shortcut arguments come from the uninstaller's callers and
// from files on disk, and every text ends up in a file the desktop reads and
// runs. Splitting must take any text; what is written must keep each
// argument one argument.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "uninstaller/util/paths/desktop_entry.h"

namespace {

// How the desktop reads an Exec value back: unescape the string value, undo
// the doubled "%", then split with the shell's quoting rules the quoting was
// made for.
std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += value[i];
        break;
    }
  }
  return out;
}

}  // namespace

ORVEX_FUZZ_TARGET("desktop_entry") {
  using namespace orvex::util;
  orvex::fuzz::FuzzInput input(data, size);
  DesktopEntry entry;
  entry.name = std::string(input.Field());
  entry.program = std::string(input.Field());
  const std::string arguments(input.Field());
  entry.working_folder = std::string(input.Field());
  entry.icon = std::string(input.Rest());

  entry.arguments = SplitShortcutArguments(arguments);
  const std::string text = BuildDesktopEntryText(entry);
  // Nothing a caller passes may start a line of its own in the file.
  size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  ORVEX_FUZZ_CHECK(lines == 8);

  // Texts without a zero byte (the desktop cannot carry one) round-trip.
  const std::string exec = BuildExecValue(entry);
  bool hasZero = entry.program.find('\0') != std::string::npos;
  for (const auto& a : entry.arguments) hasZero = hasZero || a.find('\0') != std::string::npos;
  if (!hasZero) {
    std::string shell = UnescapeValue(EscapeDesktopValue(exec));
    std::string undoubled;
    for (size_t i = 0; i < shell.size(); ++i) {
      undoubled += shell[i];
      if (shell[i] == '%' && i + 1 < shell.size() && shell[i + 1] == '%') ++i;
    }
    std::vector<std::string> expected{entry.program};
    expected.insert(expected.end(), entry.arguments.begin(), entry.arguments.end());
    ORVEX_FUZZ_CHECK(SplitShortcutArguments(undoubled) == expected);
  }
  return 0;
}
