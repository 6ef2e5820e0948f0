/*
 * Keeps the files of one package under case-folded names and hands them out as shared byte
 * streams. Mount and MountFile clear the table, choose a format and fill it in one of two ways:
 * MountZip records only where each entry lies, while ExtractArchive delivers unpacked bytes. Add
 * keeps FEntries, FStored and FIndex in step. GetVFStream and IsLocked resolve a name under FMutex
 * and call Read when they need entry data; Read inflates a ZIP entry if no stream of it is alive,
 * and Keep decides what stays in memory.
 */
#include "host/core/package/package_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/core/log/log.h"
#include "host/core/package/archive_format.h"
#include "host/core/package/package_extractor.h"
#include "host/core/package/package_names.h"
#include "host/core/package/zip_index.h"

namespace orvex {
namespace {

constexpr std::uint64_t kDefaultUnpackLimit = std::uint64_t{1} << 30;

// Closes the descriptor on every way out, exceptions included; -1 means there is nothing to close,
// which is how MountFile gives the descriptor away.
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
  // pread may return fewer bytes than asked, so the loop runs until the probe is full or the file
  // ends; a short file gives a short probe, an empty one an empty probe.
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
  // The whole text must be digits: "512" gives 536870912 bytes, while "512MB" stops early and
  // falls back to the default. The upper bound keeps the shift below from losing high bits.
  if (error != std::errc{} || stop != end || megabytes == 0 || megabytes > (UINT64_MAX >> 20)) {
    OutputDebugFmt("ORVEX_PACKAGE_LIMIT_MB [%s] is not a number of megabytes; using %u MB", text,
                   static_cast<unsigned>(kDefaultUnpackLimit >> 20));
    return kDefaultUnpackLimit;
  }
  return megabytes << 20;
}

// An entry's bytes, or where to read them.
struct PackageTable::Stored {
  VFStream Bytes;  // unpacked at the mount (7z, RAR, a ZIP read as a stream)
  ZipEntryPlace Place;
  bool Locked = false;
  bool Read = false;  // a ZIP entry read at least once (Locked is known)
  std::weak_ptr<const std::vector<std::uint8_t>> Live;  // while anyone holds it
  VFStream Cached;                                      // while the cache holds it
  // Points at this entry's node in FRecent, and is meaningful only while Cached is set.
  std::list<std::size_t>::iterator InRecent;
};

PackageTable::Stored PackageTable::Unpacked(VFStream bytes, bool locked) {
  Stored stored;
  stored.Bytes = std::move(bytes);
  stored.Locked = locked;
  stored.Read = true;
  return stored;
}

// The constructor and destructor are defined here because Stored, which FStored holds, is a
// complete type only in this file.
PackageTable::PackageTable() : FUnpackLimit(DefaultUnpackLimit()) {}
PackageTable::~PackageTable() = default;

// Takes FMutex itself, so it must not be called with the lock held. Streams already handed out
// live on through their own references, and FEntryReads keeps counting across mounts.
void PackageTable::Clear() {
  const std::lock_guard<std::mutex> lock(FMutex);
  FEntries.clear();
  FStored.clear();
  FIndex.clear();
  FSource.reset();
  FPassword.clear();
  FRecent.clear();
  FCachedBytes = 0;
  FLargest.reset();
}

void PackageTable::Add(std::string name, Stored stored) {
  const std::uint64_t size = stored.Bytes ? stored.Bytes->size() : stored.Place.Size;
  OutputDebugFmt("EnableVirtualFileSystem add [%s],%u", name, size);
  std::string key = FoldNameCase(name);
  // The index offered is the one the entry will get if it is new. After "A.txt" at index 0,
  // "a.TXT" folds to the same key, so index 0 is overwritten and the table still has one entry.
  auto [slot, inserted] = FIndex.try_emplace(std::move(key), FEntries.size());
  if (inserted) {
    FEntries.push_back({std::move(name), size});
    FStored.push_back(std::move(stored));
  } else {
    // Two entries whose names differ only in case: the later one wins, as when
    // unpacking onto a disk that ignores case.
    FEntries[slot->second] = {std::move(name), size};
    FStored[slot->second] = std::move(stored);
  }
}

// Returns false only before anything has been added, so the caller can fall back to ExtractArchive
// on an empty table. Exceptions may leave it half filled; the caller clears it.
bool PackageTable::MountZip(std::string_view virtualFolder,
                            std::shared_ptr<const PackageSource> source,
                            const std::string& password, const std::string& displayName) {
  const auto directory = ReadZipDirectory(*source, FEntryLimit);
  if (!directory) return false;
  if (directory->size() > FEntryLimit)
    throw PackageError(EntryLimitMessage(displayName, FEntryLimit));
  // What the whole package would unpack to is checked here, from what it
  // declares, as a full unpack checks it: a package is refused or mounted
  // alike whenever its entries are read. An entry whose data turns out
  // larger than it declares is cut when it is read.
  std::uint64_t used = 0;
  const auto charge = [&](std::uint64_t bytes) {
    // Compared by subtraction because used + bytes could wrap; used never exceeds the limit, so
    // the difference cannot. With a limit of 5000 and 4500 used, a charge of 1024 is refused,
    // since only 500 are left.
    if (bytes > FUnpackLimit - used)
      throw PackageError(UnpackLimitMessage(displayName, FUnpackLimit));
    used += bytes;
  };
  const std::string folder(virtualFolder);
  for (const ZipDirectoryEntry& entry : *directory) {
    // Charged before the checks below, so that folders and skipped entries count too.
    charge(kEntryOverhead);
    if (!entry.IsFile) continue;
    auto path = NormaliseEntryPath(entry.RawPath);
    if (!path) {
      OutputDebugFmt("EnableVirtualFileSystem skip [%s]", entry.RawPath.c_str());
      continue;
    }
    // Both offsets count from the archive's start, and an entry's local header has to come before
    // the central directory.
    if (entry.Place.LocalHeaderOffset >= entry.Place.DirectoryOffset) {
      throw PackageError("Cannot read package " + displayName + " as " +
                         ArchiveFormatName(ArchiveFormat::Zip) + ": the entry " + entry.RawPath +
                         " lies outside the archive (the package is damaged)");
    }
    charge(path->size());
    charge(entry.Place.Size);
    Stored stored;
    stored.Place = entry.Place;
    Add(MakeEntryName(folder, *path), std::move(stored));
  }
  FSource = std::move(source);
  FPassword = password;
  return true;
}

void PackageTable::Mount(std::string_view virtualFolder, std::span<const std::uint8_t> package,
                         const std::string& password, std::string_view displayName) {
  Clear();
  if (package.empty()) return;
  ArchiveSource source{package, {}, std::string(displayName.empty() ? virtualFolder : displayName)};
  const std::string folder(virtualFolder);
  const ArchiveFormat format = ChooseArchiveFormat(package);
  try {
    // The bytes are copied because ZIP entries are read from them after this call, when the
    // caller's span may be gone.
    if (format == ArchiveFormat::Zip &&
        MountZip(virtualFolder,
                 PackageSource::OfMemory(std::vector<std::uint8_t>(package.begin(), package.end())),
                 password, source.DisplayName))
      return;
    ExtractArchive(source, format, password, {FUnpackLimit, FEntryLimit},
                   [&](std::string path, VFStream stream, bool locked) {
                     ++FEntryReads;
                     Add(MakeEntryName(folder, path), Unpacked(std::move(stream), locked));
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
  // Opening and probing come before Clear, so a failure in either leaves the previous table in
  // place.
  const auto probe = ReadProbe(file.fd, path);
  Clear();
  if (probe.empty()) return true;
  ArchiveSource source{{}, path, path};
  const ArchiveFormat format = ChooseArchiveFormat(probe);
  try {
    if (format == ArchiveFormat::Zip) {
      struct stat opened {};
      if (::fstat(file.fd, &opened) != 0)
        throw PackageError("Cannot read package " + path + ": " + std::strerror(errno));
      // The source now owns the descriptor and closes it when released, so the guard must let go
      // or it would be closed twice. If MountZip returns false, ExtractArchive reads the package
      // by its path instead.
      const int fd = std::exchange(file.fd, -1);
      if (MountZip(path, PackageSource::OfFile(fd, static_cast<std::uint64_t>(opened.st_size)),
                   password, path))
        return true;
    }
    ExtractArchive(source, format, password, {FUnpackLimit, FEntryLimit},
                   [&](std::string entryPath, VFStream stream, bool locked) {
                     ++FEntryReads;
                     Add(MakeEntryName(path, entryPath), Unpacked(std::move(stream), locked));
                   });
  } catch (...) {
    Clear();
    throw;
  }
  return true;
}

// Called with FMutex held. FRecent lists exactly the entries whose Cached is set, and FCachedBytes
// is the sum of their sizes; FLargest is counted in neither.
void PackageTable::Keep(std::size_t index, const VFStream& stream) const {
  Stored& stored = FStored[index];
  if (stored.Cached) {
    FRecent.splice(FRecent.begin(), FRecent, stored.InRecent);
    return;
  }
  const std::uint64_t size = stream->size();
  if (size > FCacheLimit) {
    // Alone larger than the cache: kept on its own, so a reader taking it
    // in ranges (media) inflates it once, while other entries come and go.
    FLargest = stream;
    return;
  }
  FRecent.push_front(index);
  stored.InRecent = FRecent.begin();
  stored.Cached = stream;
  FCachedBytes += size;
  // Evicts from the least recently read end. With a limit of 100 and 60 (oldest) and 30 cached,
  // adding 40 makes 130, so the 60 goes and 70 remain. An evicted stream can still be found
  // through Live while a reader holds it.
  while (FCachedBytes > FCacheLimit && FRecent.size() > 1) {
    Stored& oldest = FStored[FRecent.back()];
    FCachedBytes -= oldest.Cached->size();
    oldest.Cached.reset();
    FRecent.pop_back();
  }
}

// Needs FMutex held by the caller and must not lock it again, as the mutex is not recursive. It
// tries the unpacked bytes, then a stream still alive, and only then the package.
VFStream PackageTable::Read(std::size_t index) const {
  Stored& stored = FStored[index];
  if (stored.Bytes) return stored.Bytes;
  if (VFStream live = stored.Live.lock()) {
    Keep(index, live);
    return live;
  }
  ++FEntryReads;
  ZipEntryData data;
  try {
    data = ReadZipEntry(*FSource, stored.Place, FPassword, FUnpackLimit, FEntries[index].Name);
  } catch (const std::exception& e) {
    // A failed read is logged, not passed on: data stays empty, so the caller gets an empty stream
    // rather than null, and the entry counts as read and not locked.
    OutputDebugFmt("EnableVirtualFileSystem damaged [%s]: %s", FEntries[index].Name.c_str(),
                   e.what());
  }
  stored.Locked = data.Locked;
  stored.Read = true;
  VFStream stream = std::make_shared<const std::vector<std::uint8_t>>(std::move(data.Data));
  stored.Live = stream;
  Keep(index, stream);
  return stream;
}

bool PackageTable::IsLocked(std::string_view fullFileName) const {
  const std::lock_guard<std::mutex> lock(FMutex);
  const auto found = FIndex.find(FoldNameCase(fullFileName));
  if (found == FIndex.end()) return false;
  const Stored& stored = FStored[found->second];
  // Only a ZIP entry never read before is inflated here; afterwards the recorded flag answers,
  // even if the bytes have left the cache.
  if (!stored.Bytes && !stored.Read) Read(found->second);
  return stored.Locked;
}

// Null means the name is unknown. The lock is held while inflating, so a second thread asking for
// the same entry waits and then shares the stream.
VFStream PackageTable::GetVFStream(std::string_view fullFileName) const {
  const std::lock_guard<std::mutex> lock(FMutex);
  const auto found = FIndex.find(FoldNameCase(fullFileName));
  if (found == FIndex.end()) return nullptr;
  return Read(found->second);
}

std::uint64_t PackageTable::EntryReads() const {
  const std::lock_guard<std::mutex> lock(FMutex);
  return FEntryReads;
}

// Evicts nothing by itself; Keep applies the new ceiling when it next adds an entry to the cache.
void PackageTable::SetEntryCacheLimit(std::uint64_t bytes) {
  const std::lock_guard<std::mutex> lock(FMutex);
  FCacheLimit = bytes;
}

}  // namespace orvex
