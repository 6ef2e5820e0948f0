// Orvex-Setup: installs the folder beside it -- what the build's install rules
// staged there: the programs, the web extension, the media plug-in, the
// helper programs, the package and the icon -- into an install folder, and
// writes what the uninstaller removes again: the install record, the desktop
// and menu entries and, for everyone, the polkit action.
//
//   Orvex-Setup [--system] [--from FOLDER]
//
// Per-user by default: ~/.local/share/Orvex, the user's menu folder, the
// uninstall entry under HKEY_CURRENT_USER. --system (as root): /opt/Orvex,
// /usr/local/share/applications, the entry under HKEY_LOCAL_MACHINE, the
// polkit action of the uninstaller; the vendor key and the desktop shortcut
// are the desktop user's. Folders it makes are 0755, programs 0755, other
// files 0644, whatever the umask; a folder that existed keeps its mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "uninstaller/app/core/desktop_user.h"
#include "uninstaller/app/core/elevation_policy.h"
#include "uninstaller/app/core/product.h"
#include "uninstaller/util/paths/module_paths.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/shortcut.h"
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/run.h"
#include "uninstaller/util/registry/ini_file.h"
#include "uninstaller/util/registry/registry.h"
#include "uninstaller/util/text/convert.h"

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

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kProgramMode = 0755;
constexpr mode_t kDataMode = 0644;

// Makes each missing folder of the path with kFolderMode (set after mkdir,
// so the umask does not narrow it); folders that exist keep their mode.
bool MakeFolders(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), kFolderMode) == 0) {
      if (::chmod(part.c_str(), kFolderMode) != 0) return false;
    } else if (errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One file of the installation, written beside and renamed into place (a
// running copy of the old program keeps its file); a program (any execute
// bit in the staged file) gets kProgramMode, anything else kDataMode.
bool CopyFile(const std::string& from, const std::string& to, mode_t stagedMode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const std::string part = to + ".part";
  ::unlink(part.c_str());
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  ::close(in);
  const mode_t mode = (stagedMode & 0111) ? kProgramMode : kDataMode;
  ok = ok && ::fchmod(out, mode) == 0;
  ok = ::close(out) == 0 && ok;
  if (!ok || ::rename(part.c_str(), to.c_str()) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  return true;
}

// Copies the staged folder into the install folder, less the installer's
// own files. Links and special files are no part of an installation.
bool CopyInstallation(const std::string& from, const std::string& to, bool top) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
    const std::string name = entry.path().filename().string();
    if (top && (name == "Orvex-Setup" || name == "product.ini")) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) return false;
    const std::string target = to + "/" + name;
    if (S_ISDIR(st.st_mode)) {
      if (!MakeFolders(target) || !CopyInstallation(entry.path().string(), target, false))
        return false;
    } else if (S_ISREG(st.st_mode)) {
      if (!CopyFile(entry.path().string(), target, st.st_mode)) return false;
    }
  }
  return !ec;
}

// Written beside and renamed into place, so polkit, which watches the
// folder, never reads half a file.
bool WritePolicy(const std::string& program, const std::string& displayName) {
  const std::string file = app::PolicyFilePath();
  if (!MakeFolders(app::kPolicyFolder)) return false;
  const std::string part = file + ".part";
  const std::string text = app::PolicyDocument(program, displayName);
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
  const std::wstring appId = util::ReadIniString(L"Product", L"AppId", L"", ini);
  if (name.empty() || name.find(L'/') != std::wstring::npos) return Fail("bad DisplayName");

  // The desktop user's folders also for a root run (pkexec, sudo).
  const auto desktopUser = app::DesktopUserOfRoot();
  // A per-user installation is one account's: run as root for a desktop
  // user, its programs would land in root's home and its record and entries
  // in the user's. Installing for everyone is what root can do.
  if (!system && desktopUser) {
    return Fail(
        "run as root for a desktop user: install as that user for them alone, or with --system "
        "for everyone");
  }
  const app::RemovalPlaces places = app::PlacesForUser(desktopUser);
  std::wstring install;
  std::wstring menu;
  // Where the host keeps the product's data: the data folder named by the
  // package's application id, in the home of the user the record is for.
  std::wstring dataHome;
  if (desktopUser) {
    dataHome = desktopUser->homeFolder + L"/.local/share";
  } else {
    dataHome = Env("XDG_DATA_HOME");
    if (dataHome.empty() && !Env("HOME").empty()) dataHome = Env("HOME") + L"/.local/share";
  }
  if (system) {
    install = L"/opt/Orvex";
    menu = places.menuFolders.front();
  } else {
    if (dataHome.empty()) return Fail("neither HOME nor XDG_DATA_HOME names a folder");
    install = dataHome + L"/Orvex";
    menu = places.menuFolders.back();
  }

  if (!MakeFolders(util::ToOsPath(install))) return Fail("cannot create the install folder");
  if (!CopyInstallation(util::ToOsPath(from), util::ToOsPath(install), true)) {
    return Fail("cannot copy the programs");
  }
  struct stat st {};
  if (::stat(util::ToOsPath(install + L"/" + app::kHostProgram).c_str(), &st) != 0 &&
      ::stat(util::ToOsPath(install + L"/" + app::kUninstallerProgram).c_str(), &st) != 0) {
    return Fail("the source folder holds neither Orvex nor Orvex-Uninstaller");
  }

  util::WriteUserRegString(app::kVendorKey, L"InstallLocation", install);
  util::WriteUserRegString(app::kVendorKey, L"DisplayVersion", version);
  // The storage warning looks at the folder the host really keeps the
  // product's data in; the data itself stays when the product goes.
  if (!appId.empty() && appId.find(L'/') == std::wstring::npos && !dataHome.empty()) {
    util::WriteUserRegString(app::kVendorKey, L"DocumentLocation", dataHome + L"/" + appId);
    util::WriteUserRegString(app::kVendorKey, L"Storage", dataHome + L"/" + appId);
  }
  util::WriteRegDwordAt(util::HKEY_CURRENT_USER, app::kVendorKey, L"autorun", util::KEY_ALL_ACCESS,
                        0);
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
  if (system && !WritePolicy(util::ToOsPath(install + L"/" + app::kUninstallerProgram),
                             util::WideToUtf8(name))) {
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
  MakeFolders(util::ToOsPath(menu + L"/" + app::kMenuFolderName));
  util::CreateShortcut(host, menu + L"/" + name + L".lnk", L"");
  util::CreateShortcut(host, menu + L"/" + app::kMenuFolderName + L"/" + name + L".lnk", L"");
  if (::access("/usr/bin/update-desktop-database", X_OK) == 0) {
    // Its cache is read by every user of the menu folder.
    ::umask(022);
    util::RunAndWait(util::JoinCommandLine({L"update-desktop-database", L"-q", menu}));
  }
  std::printf("installed into %s\n", util::ToOsPath(install).c_str());
  return 0;
}
