#include "uninstaller/util/registry/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/registry/ini_document.h"
#include "uninstaller/util/registry/name_fold.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now, reporting whether the close (and so the last write) succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A link is replaced through its target, so the link itself stays.
std::string ResolvedTarget(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      ::realpath(path.c_str(), resolved)) {
    return resolved;
  }
  return path;
}

// An INI file is a small text; one larger than this is not one.
constexpr off_t kMaxIniBytes = off_t{64} << 20;

// What reading the file gave: its bytes, or why there are none. Only a file
// that does not exist (ENOENT) is missing; any other failure means a file is
// there that could not be read.
struct ReadResult {
  std::optional<std::string> bytes;
  int error = 0;
  bool Missing() const { return !bytes && error == ENOENT; }
};

ReadResult ReadAll(const std::string& path) {
  // Non-blocking, so that a pipe put in the file's place cannot stall the caller.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) return {std::nullopt, errno};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {std::nullopt, errno};
  if (S_ISDIR(st.st_mode)) return {std::nullopt, EISDIR};
  if (!S_ISREG(st.st_mode)) return {std::nullopt, EINVAL};
  if (st.st_size > kMaxIniBytes) return {std::nullopt, EFBIG};
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {std::nullopt, errno};
    if (got == 0) return {std::move(bytes), 0};
    // A file that keeps growing while it is read is cut off at the limit.
    if (bytes.size() + static_cast<size_t>(got) > static_cast<size_t>(kMaxIniBytes)) {
      return {std::nullopt, EFBIG};
    }
    bytes.append(chunk, static_cast<size_t>(got));
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Writes the bytes to a new file beside `path` and renames it over `path`.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  std::string temp;
  Fd fd;
  for (int attempt = 0; attempt < 100 && !fd.ok(); ++attempt) {
    temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    // 0666 before the umask, as a newly created file gets.
    fd = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.ok() && errno != EEXIST) return false;
  }
  if (!fd.ok()) return false;
  bool ok = WriteAll(fd.get(), bytes);
  if (ok && existed) {
    ::fchmod(fd.get(), old.st_mode & 07777);
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      // Only root may give the file away; the new file then stays ours.
    }
  }
  ok = ok && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Reads, edits and replaces the file while holding a lock on its folder, so a
// second writer starts from this one's result. `edit` says whether it changed
// anything; an unchanged file is not rewritten.
bool EditIniFile(const std::wstring& file, bool create,
                 const std::function<bool(IniDocument&)>& edit) {
  const std::string path = ResolvedTarget(ToOsPath(file));
  if (path.empty()) return false;
  Fd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Nothing to delete where there is no folder; a folder that is there but
  // cannot be opened may hold the file.
  if (!folder.ok()) return !create && errno == ENOENT;
  while (::flock(folder.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  const ReadResult read = ReadAll(path);
  // A file that is there but cannot be read is not replaced: its keys would
  // be lost. Only a missing file starts empty.
  if (!read.bytes && !read.Missing()) return false;
  if (!read.bytes && !create) return true;  // a missing file holds nothing to delete
  IniDocument document(read.bytes.value_or(""));
  if (!edit(document) && read.bytes) return true;
  return ReplaceFile(path, document.Bytes());
}

std::optional<IniDocument> LoadIni(const std::wstring& file) {
  const std::string path = ToOsPath(file);
  if (path.empty()) return std::nullopt;
  const ReadResult read = ReadAll(path);
  if (!read.bytes) return std::nullopt;
  return IniDocument(*read.bytes);
}

int DecimalPrefix(const std::wstring& text) {
  size_t i = text.find_first_not_of(L" \t");
  if (i == std::wstring::npos) return 0;
  bool negative = false;
  if (text[i] == L'+' || text[i] == L'-') negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && value <= INT_MAX; ++i) {
    value = value * 10 + (text[i] - L'0');
  }
  value = negative ? -value : value;
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

size_t GetIniSections(std::vector<std::wstring>& sections, const std::wstring& file) {
  if (const auto document = LoadIni(file)) {
    for (auto& name : document->SectionNames()) sections.push_back(std::move(name));
  }
  return sections.size();
}

bool HasIniSection(const std::wstring& section, const std::wstring& file) {
  const auto document = LoadIni(file);
  return document && document->KeyNames(section).has_value();
}

bool HasIniKey(const std::wstring& section, const std::wstring& key, const std::wstring& file) {
  const auto document = LoadIni(file);
  if (!document) return false;
  const auto keys = document->KeyNames(section);
  if (!keys) return false;
  for (const auto& name : *keys) {
    if (SameName(name, key)) return true;
  }
  return false;
}

bool DeleteIniSection(const std::wstring& section, const std::wstring& file) {
  return EditIniFile(file, false, [&](IniDocument& d) { return d.DeleteSection(section); });
}

bool DeleteIniKey(const std::wstring& section, const std::wstring& key, const std::wstring& file) {
  return EditIniFile(file, false, [&](IniDocument& d) { return d.DeleteKey(section, key); });
}

int ReadIniInt(const std::wstring& section, const std::wstring& key, int default_value,
               const std::wstring& file) {
  const auto document = LoadIni(file);
  const auto value = document ? document->Value(section, key) : std::nullopt;
  if (!value || value->empty()) return default_value;
  return DecimalPrefix(*value);
}

void WriteIniInt(const std::wstring& section, const std::wstring& key, int value,
                 const std::wstring& file) {
  WriteIniString(section, key, std::to_wstring(value), file);
}

std::wstring ReadIniString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& default_text, const std::wstring& file) {
  const auto document = LoadIni(file);
  const auto value = document ? document->Value(section, key) : std::nullopt;
  return value ? *value : default_text;
}

bool WriteIniString(const std::wstring& section, const std::wstring& key, const std::wstring& text,
                    const std::wstring& file) {
  if (!IniDocument::IsWritableSection(section) || !IniDocument::IsWritableKey(key) ||
      !IniDocument::IsWritableValue(text)) {
    return false;
  }
  return EditIniFile(file, true, [&](IniDocument& d) {
    d.SetValue(section, key, text);
    return true;
  });
}

}  // namespace orvex::util
