#include "uninstaller/util/files/folder_check.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "uninstaller/util/files/disk_space.h"
#include "uninstaller/util/files/file_basics.h"
#include "uninstaller/util/files/listing.h"
#include "uninstaller/util/files/temp_names.h"
#include "uninstaller/util/files/tree_operations.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/path_text.h"

namespace {

bool IsIllegal(wchar_t c) {
  return c < 0x20 || c == 0x7F || std::wstring_view(L"\\:\"?<>|*").find(c) != std::wstring::npos;
}

bool HasDotComponent(const std::wstring& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'/', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring_view part(path.data() + start, end - start);
    if (part == L"." || part == L"..") return true;
    start = end + 1;
  }
  return false;
}

std::wstring ProbePath(const std::wstring& folder) {
  const std::wstring guid = MakeGuidString();
  if (guid.empty()) return {};
  return AddTrailingSlash(folder) + guid + L".tmp";
}

// Opens the probe for writing the way a program does, closes and deletes it.
bool CreateAndDeleteProbe(const std::wstring& probe) {
  const std::string os_probe = ToOsPath(probe);
  FILE* file = fopen(os_probe.c_str(), "wb");
  if (!file) return false;
  fclose(file);
  unlink(os_probe.c_str());
  return true;
}

struct SessionUser {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

std::optional<uid_t> UidFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  char* end = nullptr;
  const unsigned long uid = std::strtoul(value, &end, 10);
  if (*end != '\0') return std::nullopt;
  return static_cast<uid_t>(uid);
}

// Looked up before forking: the child may only make async-signal-safe calls.
std::optional<SessionUser> FindSessionUser() {
  std::optional<uid_t> uid = UidFromEnvironment("PKEXEC_UID");
  if (!uid) uid = UidFromEnvironment("SUDO_UID");
  if (!uid) return std::nullopt;
  SessionUser user{*uid, static_cast<gid_t>(*uid), {}};
  std::vector<char> buffer(16384);
  passwd pw;
  passwd* found = nullptr;
  if (getpwuid_r(*uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found) {
    user.gid = pw.pw_gid;
    int count = 64;
    user.groups.resize(static_cast<size_t>(count));
    if (getgrouplist(pw.pw_name, pw.pw_gid, user.groups.data(), &count) < 0) {
      user.groups.resize(static_cast<size_t>(count));
      getgrouplist(pw.pw_name, pw.pw_gid, user.groups.data(), &count);
    }
    user.groups.resize(static_cast<size_t>(count));
  } else {
    user.groups = {user.gid};
  }
  return user;
}

// The probe made by a child that has become the session user. Nothing runs a
// command interpreter, so the folder text never becomes part of a command.
bool ProbeAsUser(const SessionUser& user, const std::string& probe) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setgid(user.gid) != 0 ||
        setuid(user.uid) != 0) {
      _exit(2);
    }
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

// The probe appears within two seconds or not at all.
bool WaitForProbe(const std::string& probe) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (access(probe.c_str(), F_OK) == 0) return true;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(2000)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

PathCheckResult CheckPathText(const std::wstring& folder) {
  if (folder.empty()) return kPathEmpty;
  if (folder[0] != L'/') return kPathNoRoot;
  if (HasDotComponent(folder)) return kPathMalformed;
  for (const wchar_t c : folder) {
    if (IsIllegal(c)) return kPathIllegalChar;
  }
  return kPathOk;
}

PathCheckResult CheckFolderWritable(const std::wstring& folder) {
  const PathCheckResult text_result = CheckPathText(folder);
  if (text_result != kPathOk) return text_result;
  const bool existed = IsDirectory(folder);
  const std::wstring probe = ProbePath(folder);
  if (probe.empty()) return kPathNotWritable;
  CreateDirectoryTree(probe.substr(0, probe.rfind(L'/')));
  if (!CreateAndDeleteProbe(probe)) return kPathNotWritable;
  if (!existed && IsDirectoryEmpty(folder)) RemoveDirectoryTree(folder);
  return kPathOk;
}

bool CheckFolderWritableUnelevated(const std::wstring& folder) {
  if (!IsDirectory(folder)) {
    CreateDirectoryTree(folder);
    return false;
  }
  const std::wstring probe = ProbePath(folder);
  if (probe.empty()) return false;
  const std::string os_probe = ToOsPath(probe);
  const std::optional<SessionUser> user = geteuid() == 0 ? FindSessionUser() : std::nullopt;
  if (user && user->uid != 0) {
    if (!ProbeAsUser(*user, os_probe)) return false;
  } else {
    const int fd = open(os_probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  if (!WaitForProbe(os_probe)) return false;
  return CreateAndDeleteProbe(probe);
}

std::wstring GetPathErrorText(int result, int64_t required_bytes) {
  switch (result) {
    case kPathEmpty:
      return L"路径不能为空！";
    case kPathNoRoot:
      return L"无效的磁盘符号！";
    case kPathMalformed:
      return L"无效的路径！";
    case kPathIllegalChar:
      return L"路径包含非法字符！";
    case kPathNoSpace:
      return L"空间不足，至少需要" + FormatSize(required_bytes) + L"！";
    case kPathNotWritable:
      return L"所选路径没有写文件权限！";
    default:
      return {};
  }
}

std::wstring GetPathErrorTextStarred(int result, int64_t required_bytes) {
  const std::wstring text = GetPathErrorText(result, required_bytes);
  return text.empty() ? text : L"*" + text;
}
