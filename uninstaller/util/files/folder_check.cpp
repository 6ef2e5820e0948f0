#include "uninstaller/util/files/folder_check.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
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
#include "uninstaller/util/process/shell_user.h"
#include "uninstaller/util/process/user_identity.h"

namespace orvex::util {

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

// Creates the probe, which must not exist yet, closes and deletes it. Nothing
// that is already there is opened: a link or file someone put in its place
// is neither followed nor truncated.
bool CreateAndDeleteProbe(const std::string& probe) {
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

// Opens the probe another process made for writing, without following a
// link and without truncating, then deletes the entry (the link itself when
// one was put there).
bool OpenAndDeleteProbe(const std::string& probe) {
  const int fd = open(probe.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  const bool plain_file = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (fd >= 0) close(fd);
  unlink(probe.c_str());
  return plain_file;
}

// The probe made by a child that has become the session user. Nothing runs a
// command interpreter, so the folder text never becomes part of a command.
bool ProbeAsUser(const ProcessToken& user, const std::string& probe) {
  std::vector<gid_t> groups(user.groups.begin(), user.groups.end());
  if (groups.empty()) groups.push_back(user.gid);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(user.gid) != 0 ||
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
    struct stat st {};
    if (lstat(probe.c_str(), &st) == 0) return true;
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
  if (!CreateAndDeleteProbe(ToOsPath(probe))) return kPathNotWritable;
  // Only the folder the check made goes, and only while it is empty.
  if (!existed) rmdir(ToOsPath(folder).c_str());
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
  // Looked up before forking: the child may only make async-signal-safe calls.
  std::optional<ProcessToken> user;
  if (geteuid() == 0) {
    if (const auto uid = process_detail::FindShellUserId(); uid && *uid != 0) {
      user = process_detail::TokenForUser(*uid);
    }
  }
  if (user) {
    if (!ProbeAsUser(*user, os_probe)) return false;
  } else {
    const int fd =
        open(os_probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  if (!WaitForProbe(os_probe)) return false;
  return OpenAndDeleteProbe(os_probe);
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

}  // namespace orvex::util
