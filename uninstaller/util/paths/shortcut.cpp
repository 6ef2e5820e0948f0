/*
 * Builds a desktop entry for a target program and puts it on disk. The creation function derives
 * the entry's name, working folder and icon from the two paths, chooses the file mode by comparing
 * the destination with the desktop folder, and hands the finished text to a writer that goes
 * through a temporary file. A false result means the shortcut path was empty or the write failed.
 */
#include "uninstaller/util/paths/shortcut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "uninstaller/util/paths/desktop_entry.h"
#include "uninstaller/util/paths/known_folders.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/path_text.h"

namespace orvex::util {

namespace {

// Owns one descriptor and closes it on scope exit unless release() has handed it back. Copying is
// disabled because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    // A signal can interrupt write before it transfers anything, so that case is retried. Short
    // writes continue from the bytes already done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool IsInDesktopFolder(const std::string& entry_path) {
  const std::wstring desktop = GetDesktopDir();
  if (desktop.empty()) return false;
  std::error_code ec;
  // Both folders are resolved first, so a desktop reached through a symbolic link still compares
  // equal. If resolving fails, the answer is false and the entry gets the plain mode.
  const auto folder =
      std::filesystem::weakly_canonical(std::filesystem::path(entry_path).parent_path(), ec);
  if (ec) return false;
  const auto desktop_folder = std::filesystem::weakly_canonical(ToOsPath(desktop), ec);
  return !ec && folder == desktop_folder;
}

// The entry replaces an older one in one step, so a reader never sees half a
// file; the folder itself is not created, as the shell's save does not either.
bool WriteEntryFile(const std::string& path, const std::string& text, mode_t mode) {
  // The temporary file sits in the destination folder because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  Fd fd(mkstemp(temp.data()));
  if (fd.get() < 0) return false;
  // mkstemp creates the file with mode 0600. fchmod sets the wanted bits exactly, unaffected by
  // the umask, before the file appears under its final name.
  const bool written = WriteAll(fd.get(), text) && fchmod(fd.get(), mode) == 0;
  // close can report a delayed write error, so its result counts. release() comes first to keep
  // the destructor from closing the descriptor again.
  const bool closed = close(fd.release()) == 0;
  if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::wstring ShortcutWorkingFolder(const std::wstring& target_path) {
  const size_t sep = target_path.find_last_of(L"/\\");
  return sep == std::wstring::npos ? target_path : target_path.substr(0, sep);
}

std::wstring ShortcutIcon(const std::wstring& target_path) {
  // For "/opt/app/run.sh" the candidate is "/opt/app/run.png".
  const std::wstring png = GetDirPart(target_path) + GetFileTitlePart(target_path) + L".png";
  std::error_code ec;
  if (std::filesystem::is_regular_file(ToOsPath(png), ec)) return png;
  return target_path;
}

bool CreateShortcut(const std::wstring& target_path, const std::wstring& shortcut_path,
                    const std::wstring& arguments) {
  if (shortcut_path.empty()) return false;
  const std::wstring entry_path = DesktopEntryPath(shortcut_path);
  DesktopEntry entry;
  // Desktop Entry files are UTF-8 whatever the locale.
  entry.name = WideToUtf8(GetFileTitlePart(entry_path));
  entry.program = WideToUtf8(target_path);
  entry.arguments = SplitShortcutArguments(WideToUtf8(arguments));
  entry.working_folder = WideToUtf8(ShortcutWorkingFolder(target_path));
  entry.icon = WideToUtf8(ShortcutIcon(target_path));
  const std::string os_path = ToOsPath(entry_path);
  // 0755 adds the execute bits for an entry on the desktop; elsewhere 0644 is enough.
  const mode_t mode = IsInDesktopFolder(os_path) ? 0755 : 0644;
  return WriteEntryFile(os_path, BuildDesktopEntryText(entry), mode);
}

}  // namespace orvex::util
