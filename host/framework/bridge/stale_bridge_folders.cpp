#include "host/framework/bridge/stale_bridge_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "host/framework/bridge/owned_fd.h"

namespace orvex {
namespace {

constexpr char kSocketName[] = "bridge.sock";
// The media endpoint's socket (media.md), removed with the bridge's.
constexpr char kMediaSocketName[] = "media.sock";
// A folder without a socket may belong to a host that is starting right now
// (between making the folder and listening); only an old one is stale.
constexpr time_t kEmptyFolderAge = 60;

// Somebody accepts connections on the socket at `path`.
bool SomebodyListens(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return true;  // cannot tell: keep it
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return true;
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  // Only a refusal says for sure that nobody listens; a full backlog
  // (EAGAIN) means a busy host.
  return errno != ECONNREFUSED;
}

bool IsStale(int folder, const std::string& path) {
  struct stat st {};
  if (fstatat(folder, kSocketName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return false;
    // No socket: removing it below fails anyway when anything else is inside.
    struct stat self {};
    return fstat(folder, &self) == 0 && time(nullptr) - self.st_mtime >= kEmptyFolderAge;
  }
  return S_ISSOCK(st.st_mode) && !SomebodyListens(path + "/" + kSocketName);
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

int RemoveStaleBridgeFolders(const std::string& base) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(base.c_str()));
  if (!dir) return 0;
  const int baseFd = dirfd(dir.get());
  const size_t prefixLength = std::strlen(kBridgeFolderPrefix);
  int removed = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const char* name = entry->d_name;
    if (std::strncmp(name, kBridgeFolderPrefix, prefixLength) != 0) continue;
    struct stat st {};
    if (fstatat(baseFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != getuid())
      continue;
    OwnedFd folder(openat(baseFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) continue;
    const std::string path = base + "/" + name;
    if (!IsStale(folder.Get(), path)) continue;
    unlinkat(folder.Get(), kSocketName, 0);
    struct stat media {};
    if (fstatat(folder.Get(), kMediaSocketName, &media, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISSOCK(media.st_mode))
      unlinkat(folder.Get(), kMediaSocketName, 0);
    // Fails, and keeps the folder, when anything else is inside.
    if (unlinkat(baseFd, name, AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

}  // namespace orvex
