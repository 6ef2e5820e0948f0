#include "host/core/package/package_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "host/core/log/log.h"
#include "host/core/package/archive_format.h"
#include "host/core/package/package_extractor.h"
#include "host/core/package/package_names.h"

namespace orvex {
namespace {

constexpr std::uint64_t kDefaultUnpackLimit = std::uint64_t{1} << 30;

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to kFormatProbeBytes from the start of an open file.
std::vector<std::uint8_t> ReadProbe(int fd, const std::string& path) {
  std::vector<std::uint8_t> probe(kFormatProbeBytes);
  std::size_t got = 0;
  while (got < probe.size()) {
    const ssize_t n = ::pread(fd, probe.data() + got, probe.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PackageError("Cannot read package " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  probe.resize(got);
  return probe;
}

}  // namespace

std::uint64_t DefaultUnpackLimit() {
  const char* text = std::getenv("ORVEX_PACKAGE_LIMIT_MB");
  if (text == nullptr) return kDefaultUnpackLimit;
  std::uint64_t megabytes = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, megabytes);
  if (error != std::errc{} || stop != end || megabytes == 0 || megabytes > (UINT64_MAX >> 20)) {
    OutputDebugFmt("ORVEX_PACKAGE_LIMIT_MB [%s] is not a number of megabytes; using %u MB", text,
                   static_cast<unsigned>(kDefaultUnpackLimit >> 20));
    return kDefaultUnpackLimit;
  }
  return megabytes << 20;
}

PackageTable::PackageTable() : FUnpackLimit(DefaultUnpackLimit()) {}

void PackageTable::Clear() {
  FEntries.clear();
  FIndex.clear();
  FLocked.clear();
}

void PackageTable::Add(std::string name, VFStream stream, bool locked) {
  OutputDebugFmt("EnableVirtualFileSystem add [%s],%u", name, stream->size());
  std::string key = FoldNameCase(name);
  if (locked) {
    FLocked.insert(key);
  } else {
    FLocked.erase(key);
  }
  auto [slot, inserted] = FIndex.try_emplace(std::move(key), FEntries.size());
  if (inserted) {
    FEntries.push_back({std::move(name), std::move(stream)});
  } else {
    // Two entries whose names differ only in case: the later one wins, as when
    // unpacking onto a disk that ignores case.
    FEntries[slot->second] = {std::move(name), std::move(stream)};
  }
}

void PackageTable::Mount(std::string_view virtualFolder, std::span<const std::uint8_t> package,
                         const std::string& password, std::string_view displayName) {
  Clear();
  if (package.empty()) return;
  ArchiveSource source{package, {}, std::string(displayName.empty() ? virtualFolder : displayName)};
  const std::string folder(virtualFolder);
  try {
    ExtractArchive(source, ChooseArchiveFormat(package), password, {FUnpackLimit, FEntryLimit},
                   [&](std::string path, VFStream stream, bool locked) {
                     Add(MakeEntryName(folder, path), std::move(stream), locked);
                   });
  } catch (...) {
    Clear();
    throw;
  }
}

bool PackageTable::MountFile(const std::string& path, const std::string& password) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw PackageError("Cannot open package " + path + ": " + std::strerror(errno));
  const auto probe = ReadProbe(file.fd, path);
  Clear();
  if (probe.empty()) return true;
  ArchiveSource source{{}, path, path};
  try {
    ExtractArchive(source, ChooseArchiveFormat(probe), password, {FUnpackLimit, FEntryLimit},
                   [&](std::string entryPath, VFStream stream, bool locked) {
                     Add(MakeEntryName(path, entryPath), std::move(stream), locked);
                   });
  } catch (...) {
    Clear();
    throw;
  }
  return true;
}

bool PackageTable::IsLocked(std::string_view fullFileName) const {
  return FLocked.count(FoldNameCase(fullFileName)) != 0;
}

VFStream PackageTable::GetVFStream(std::string_view fullFileName) const {
  const auto found = FIndex.find(FoldNameCase(fullFileName));
  if (found == FIndex.end()) return nullptr;
  return FEntries[found->second].Stream;
}

}  // namespace orvex
