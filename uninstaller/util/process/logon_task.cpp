/*
 * Registers a program to start at log-on by writing a desktop entry into the user's autostart
 * folder. CreateLogonTask checks the task name and splits the arguments before it touches the
 * disk, then finds the configuration folder, creates autostart in it and passes the text from
 * EntryText to WriteAtomically.
 */
#include "uninstaller/util/process/logon_task.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/desktop_exec.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as it would depend on the current folder; the search goes on with
  // HOME, then the user database.
  if (config && *config == '/') return fs::path(config);
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return fs::path(home) / ".config";
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
    return fs::path(user->pw_dir) / ".config";
  }
  return std::nullopt;
}

bool PlainFileName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(std::wstring(L"/\0", 2)) == std::wstring::npos;
}

std::string EntryText(const std::wstring& programPath, const std::wstring& taskName,
                      const std::vector<std::wstring>& args) {
  std::vector<std::wstring> argv{programPath};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring text = L"[Desktop Entry]\n";
  text += L"Type=Application\n";
  // Escaping turns a line feed in the name into \n, so the name cannot start a new key line.
  text += L"Name=" + process_detail::EscapeDesktopValue(taskName) + L"\n";
  text += L"Exec=" + process_detail::DesktopExecValue(argv) + L"\n";
  text += L"Terminal=false\n";
  text += L"X-GNOME-Autostart-enabled=true\n";
  // Desktop Entry files are UTF-8 whatever the locale.
  return WideToUtf8(text);
}

// The entry replaces an older one in one step: the session never reads half a file.
bool WriteAtomically(const fs::path& target, const std::string& content) {
  fs::path temp = target;
  // The temporary file lies beside the target, so the rename stays within one file system, and the
  // process id keeps two processes from sharing it.
  temp += ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    // Checked after the flush, this covers a failed open as well as a failed write.
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

}  // namespace

bool CreateLogonTask(const std::wstring& programPath, const std::wstring& taskName,
                     const std::wstring& arguments, bool /*runHighest*/) {
  try {
    if (programPath.empty() || !PlainFileName(taskName)) return false;
    std::vector<std::wstring> args;
    // Blank arguments count as none here, because SplitCommandLine returns false for a text
    // without arguments.
    if (!arguments.empty() && arguments.find_first_not_of(L" \t\n") != std::wstring::npos &&
        !SplitCommandLine(arguments, args)) {
      return false;
    }
    const auto config = ConfigFolder();
    if (!config) return false;
    const fs::path folder = *config / "autostart";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    const fs::path target = folder / (WideToAnsi(taskName) + ".desktop");
    return WriteAtomically(target, EntryText(programPath, taskName, args));
  } catch (...) {
    return false;
  }
}

}  // namespace orvex::util
