/*
 * Decides whether a folder may be deleted, by comparing it with a list of folders that must
 * survive. GatherProtectedFolders builds the list from fixed paths, the user database, the
 * environment, user-dirs.dirs files and the mount table; a source that cannot be read adds
 * nothing. CheckInstallFolder then runs its tests in order and returns the reason of the first
 * that fails. Written and resolved forms are both compared, so a symbolic link on either side does
 * not hide a match.
 */
#include "uninstaller/app/core/install_folder_guard.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "uninstaller/app/core/product.h"
#include "uninstaller/util/files/mount_table.h"
#include "uninstaller/util/paths/os_path.h"

namespace orvex::uninstaller {

namespace fs = std::filesystem;

namespace {

// Folders of the system a product never owns, nor any folder above them.
constexpr std::array kSystemFolders = {
    "/bin",
    "/boot",
    "/dev",
    "/etc",
    "/home",
    "/lib",
    "/lib32",
    "/lib64",
    "/libx32",
    "/media",
    "/mnt",
    "/opt",
    "/proc",
    "/root",
    "/run",
    "/sbin",
    "/srv",
    "/sys",
    "/tmp",
    "/usr",
    "/usr/bin",
    "/usr/include",
    "/usr/lib",
    "/usr/lib64",
    "/usr/libexec",
    "/usr/local",
    "/usr/local/bin",
    "/usr/local/lib",
    "/usr/local/share",
    "/usr/local/share/applications",
    "/usr/local/sbin",
    "/usr/sbin",
    "/usr/share",
    "/usr/share/applications",
    "/usr/src",
    "/var",
    "/var/lib",
    "/var/tmp",
    "/var/opt",
    "/var/cache",
    "/var/log",
    "/snap",
    "/lost+found",
};

// XDG base folders below a home (the defaults; the environment's own values
// are added separately for the caller's home).
constexpr std::array kHomeBaseFolders = {
    ".config", ".local", ".local/share", ".local/bin", ".local/state", ".local/lib", ".cache",
};

constexpr std::array kUserDirKeys = {
    "XDG_DESKTOP_DIR",   "XDG_DOWNLOAD_DIR", "XDG_TEMPLATES_DIR", "XDG_PUBLICSHARE_DIR",
    "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR",    "XDG_PICTURES_DIR",  "XDG_VIDEOS_DIR",
};

// Keeps a lone "/", which would otherwise become an empty path; "/opt/app//" becomes "/opt/app".
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// True when `inner` is `outer` or lies below it, component by component.
bool IsSameOrBelow(const std::string& inner, const std::string& outer) {
  // The root needs its own case: the test below would look for a second slash right after it and
  // find "o" in "/opt".
  if (outer == "/") return true;
  // The slash test keeps siblings apart: "/opt/app2" starts with "/opt/app", but its next
  // character is "2".
  return inner == outer ||
         (inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/');
}

// lstat does not follow links, so a symbolic link with the program's name does not count as the
// program.
bool IsProgramFile(const std::string& folder, const std::wstring& name) {
  struct stat st {};
  const std::string path = folder + "/" + orvex::util::ToOsPath(name);
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = ::getenv(name);
  return value && value[0] == '/' ? std::string(value) : fallback;
}

// Folders are added whether they exist or not, as the later comparison works on the path text.
void AddHomeFolders(const std::string& home, std::vector<std::string>& out) {
  if (home.empty() || home[0] != '/') return;
  out.push_back(home);
  for (const char* base : kHomeBaseFolders) out.push_back(home + "/" + base);
  const std::string config = ReadWholeFile(home + "/.config/user-dirs.dirs");
  for (const char* key : kUserDirKeys) {
    const std::string dir = UserDirFromConfig(config, key, home);
    if (!dir.empty()) out.push_back(dir);
  }
}

}  // namespace

FolderVerdict CheckInstallFolder(const std::wstring& folder, const ProtectedFolders& protect) {
  const std::string written = orvex::util::ToOsPath(folder);
  if (written.empty()) return {false, "no install folder is recorded"};
  if (written[0] != '/') return {false, "the install folder is not an absolute path"};
  // Resolves dots in the text alone: "/opt/x/../app/" becomes "/opt/app". Without it the
  // comparisons by component would miss such spellings.
  const std::string lexical = Trimmed(fs::path(written).lexically_normal().string());
  if (lexical == "/") return {false, "the install folder is the root folder"};

  std::error_code ec;
  // Follows the links, which needs every component to exist; any other failure to resolve is
  // reported as a missing folder too.
  const fs::path resolved_path = fs::canonical(lexical, ec);
  if (ec) return {false, "the install folder does not exist"};
  const std::string resolved = resolved_path.string();
  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return {false, "the install folder is not a folder"};
  }
  for (const std::string& guarded : protect.folders) {
    const std::string other = Trimmed(guarded);
    if (other.empty()) continue;
    // The protected folder is the inner one here. "/opt" is refused because it is on the list,
    // "/usr" also because "/usr/lib" lies below it, while "/opt/app" passes: being inside a
    // protected folder is no obstacle.
    if (IsSameOrBelow(other, lexical) || IsSameOrBelow(other, resolved)) {
      return {false, "the install folder is or holds the protected folder " + other};
    }
  }
  // A mount point may be missing from the table (a private namespace); a
  // folder on another device than its parent is one all the same.
  struct stat parent {};
  // An equal inode on the same device means the folder is its own parent, as only a root is. A
  // bind mount within one file system shows no change of device, so that case rests on the mount
  // points in the list.
  if (::stat((resolved + "/..").c_str(), &parent) == 0 &&
      (parent.st_dev != st.st_dev || parent.st_ino == st.st_ino)) {
    return {false, "the install folder is a mount point"};
  }
  if (!IsProgramFile(resolved, kHostProgram) && !IsProgramFile(resolved, kUninstallerProgram)) {
    return {false, "the install folder holds neither " + orvex::util::ToOsPath(kHostProgram) +
                       " nor " + orvex::util::ToOsPath(kUninstallerProgram)};
  }
  return {true, {}};
}

ProtectedFolders GatherProtectedFolders(const std::vector<std::string>& userHomes) {
  ProtectedFolders protect;
  std::vector<std::string>& out = protect.folders;
  out.push_back("/");
  for (const char* folder : kSystemFolders) out.push_back(folder);

  ::setpwent();
  // getpwent reuses its storage, so the path is copied before the next call. The walk's position
  // is shared by the whole process, so two threads must not run it at once.
  while (const passwd* entry = ::getpwent()) {
    if (entry->pw_dir && entry->pw_dir[0] == '/') out.push_back(entry->pw_dir);
  }
  ::endpwent();

  // The user database gave only the home folders; this adds the base and user folders below the
  // given ones.
  for (const std::string& home : userHomes) AddHomeFolders(home, out);
  const std::string home = EnvOr("HOME", {});
  AddHomeFolders(home, out);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const std::string value = EnvOr(name, {});
    if (!value.empty()) out.push_back(value);
  }

  for (const orvex::util::MountEntry& mount :
       orvex::util::ParseMountInfo(ReadWholeFile("/proc/self/mountinfo"))) {
    out.push_back(mount.mount_point);
  }
  // Where a folder above resolves elsewhere (a /home that is a link), the
  // resolved form is protected as well.
  const size_t written = out.size();
  // The count is fixed before the loop because the loop appends to the same list. Indexes stay
  // valid when the vector grows, iterators would not, and the appended paths are already resolved.
  for (size_t i = 0; i < written; ++i) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(out[i], ec);
    if (!ec && resolved.string() != out[i]) out.push_back(resolved.string());
  }
  return protect;
}

// The first usable line decides. A line with a relative value is skipped and the search goes on,
// whereas a line naming the home itself ends it with an empty result.
std::string UserDirFromConfig(const std::string& configText, const std::string& key,
                              const std::string& home) {
  std::istringstream lines(configText);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, key.size(), key) != 0) continue;
    size_t at = start + key.size();
    // The "=" must follow directly, so a longer key that begins with this one does not match.
    if (at >= line.size() || line[at] != '=') continue;
    std::string value = line.substr(at + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character behind it kept; one at the very end stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    if (unescaped.starts_with("$HOME")) {
      // 5 is the length of "$HOME". With the home "/home/u", "$HOME/Desktop" gives
      // "/home/u/Desktop", while "$HOMEX/a" names another variable and is skipped.
      const std::string rest = unescaped.substr(5);
      if (!rest.empty() && rest[0] != '/') continue;
      unescaped = home + rest;
    } else if (unescaped.empty() || unescaped[0] != '/') {
      continue;
    }
    // The home itself stands for "not set" in this file.
    return Trimmed(unescaped) == Trimmed(home) ? std::string() : Trimmed(unescaped);
  }
  return {};
}

}  // namespace orvex::uninstaller
