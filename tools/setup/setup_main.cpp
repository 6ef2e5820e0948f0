// Orvex-Setup: installs the programs beside it (the host, its web extension,
// resources and the uninstaller) into an install folder, and writes what the
// uninstaller removes again: the install record and the shortcuts.
//
//   Orvex-Setup [--system] [--from FOLDER]
//
// Per-user by default: ~/.local/share/Orvex, the user's menu folder, the
// uninstall entry under HKEY_CURRENT_USER. --system (as root): /opt/Orvex,
// /usr/local/share/applications, the entry under HKEY_LOCAL_MACHINE, the
// polkit action of the uninstaller; the vendor key and the desktop shortcut
// are the desktop user's.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "uninstaller/app/core/desktop_user.h"
#include "uninstaller/app/core/elevation_policy.h"
#include "uninstaller/app/core/product.h"
#include "uninstaller/util/files/tree_operations.h"
#include "uninstaller/util/paths/module_paths.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/shortcut.h"
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/run.h"
#include "uninstaller/util/registry/ini_file.h"
#include "uninstaller/util/registry/registry.h"

namespace util = orvex::util;
namespace app = orvex::uninstaller;

namespace {

std::wstring Env(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? util::FromOsPath(value) : std::wstring();
}

std::wstring Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return util::FromOsPath(text);
}

// Written beside and renamed into place, so polkit, which watches the
// folder, never reads half a file.
bool WritePolicy(const std::string& program) {
  const std::string file = app::PolicyFilePath();
  const int made = util::CreateDirectoryTree(util::FromOsPath(app::kPolicyFolder));
  if (made != 0 && made != EEXIST) return false;
  const std::string part = file + ".part";
  const std::string text = app::PolicyDocument(program);
  FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written || ::chmod(part.c_str(), 0644) != 0 ||
      ::rename(part.c_str(), file.c_str()) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  return true;
}

int Fail(const char* message) {
  std::fprintf(stderr, "Orvex-Setup: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool system = false;
  std::wstring from = util::GetModuleDir();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--system") {
      system = true;
    } else if (arg == "--from" && i + 1 < argc) {
      from = util::FromOsPath(argv[++i]);
    } else {
      std::fputs("usage: Orvex-Setup [--system] [--from FOLDER]\n", stderr);
      return 2;
    }
  }
  if (system && ::geteuid() != 0) return Fail("--system needs root (run it with pkexec or sudo)");

  const std::wstring ini = from + L"/product.ini";
  const std::wstring name =
      util::ReadIniString(L"Product", L"DisplayName", app::kFallbackDisplayName, ini);
  const std::wstring publisher = util::ReadIniString(L"Product", L"Publisher", L"", ini);
  const std::wstring url = util::ReadIniString(L"Product", L"UrlInfoAbout", L"", ini);
  const std::wstring version = util::ReadIniString(L"Product", L"DisplayVersion", L"", ini);
  if (name.empty() || name.find(L'/') != std::wstring::npos) return Fail("bad DisplayName");

  // The desktop user's folders also for a root run (pkexec, sudo).
  const auto desktopUser = app::DesktopUserOfRoot();
  const app::RemovalPlaces places = app::PlacesForUser(desktopUser);
  std::wstring install;
  std::wstring menu;
  if (system) {
    install = L"/opt/Orvex";
    menu = places.menuFolders.front();
  } else {
    std::wstring data = Env("XDG_DATA_HOME");
    if (data.empty()) data = Env("HOME") + L"/.local/share";
    install = data + L"/Orvex";
    menu = places.menuFolders.back();
  }

  const int made = util::CreateDirectoryTree(install);
  if (made != 0 && made != EEXIST) return Fail("cannot create the install folder");
  if (!util::CopyDirectoryContents(from, install)) return Fail("cannot copy the programs");
  ::unlink(util::ToOsPath(install + L"/Orvex-Setup").c_str());
  ::unlink(util::ToOsPath(install + L"/product.ini").c_str());
  struct stat st {};
  if (::stat(util::ToOsPath(install + L"/" + app::kHostProgram).c_str(), &st) != 0 &&
      ::stat(util::ToOsPath(install + L"/" + app::kUninstallerProgram).c_str(), &st) != 0) {
    return Fail("the source folder holds neither Orvex nor Orvex-Uninstaller");
  }

  util::WriteUserRegString(app::kVendorKey, L"InstallLocation", install);
  util::WriteUserRegString(app::kVendorKey, L"DisplayVersion", version);
  const util::HKEY entry =
      util::OpenOrCreateRegKey(system ? util::HKEY_LOCAL_MACHINE : util::HKEY_CURRENT_USER,
                               app::kUninstallEntry, util::KEY_ALL_ACCESS, true);
  if (!entry) return Fail("cannot write the uninstall entry");
  util::WriteRegString(entry, L"Publisher", publisher);
  util::WriteRegString(entry, L"DisplayName", name);
  util::WriteRegString(entry, L"DisplayIcon", install + L"/" + app::kHostProgram);
  util::WriteRegString(entry, L"InstallDate", Today());
  util::WriteRegString(entry, L"InstallLocation", install);
  util::WriteRegString(entry, L"UninstallString",
                       L"\"" + install + L"/" + app::kUninstallerProgram + L"\"");
  util::WriteRegString(entry, L"UrlInfoAbout", url);
  util::CloseRegKey(entry);

  // The polkit action lets pkexec run the installed uninstaller itself.
  if (system && !WritePolicy(util::ToOsPath(install + L"/" + app::kUninstallerProgram))) {
    return Fail("cannot write the polkit action");
  }

  const std::wstring host = install + L"/" + app::kHostProgram;
  if (!places.desktopFolder.empty()) {
    util::CreateShortcut(host, places.desktopFolder + L"/" + name + L".lnk", L"");
    // The library marks a launcher executable only on the caller's own
    // desktop; a root run writes to the desktop user's, and the launcher is
    // to be theirs to trust, edit or delete.
    const std::string launcher =
        util::ToOsPath(places.desktopFolder + L"/" + name + app::kShortcutExtension);
    ::chmod(launcher.c_str(), 0755);
    if (desktopUser && ::chown(launcher.c_str(), desktopUser->uid, desktopUser->gid) != 0) {
      std::fprintf(stderr, "Orvex-Setup: cannot give the desktop launcher to its user\n");
    }
  }
  util::CreateDirectoryTree(menu + L"/" + app::kMenuFolderName);
  util::CreateShortcut(host, menu + L"/" + name + L".lnk", L"");
  util::CreateShortcut(host, menu + L"/" + app::kMenuFolderName + L"/" + name + L".lnk", L"");
  if (::access("/usr/bin/update-desktop-database", X_OK) == 0) {
    util::RunAndWait(util::JoinCommandLine({L"update-desktop-database", L"-q", menu}));
  }
  std::printf("installed into %s\n", util::ToOsPath(install).c_str());
  return 0;
}
