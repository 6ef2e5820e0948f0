#pragma once
// The package table: every file of the application package, looked up by
// name without regard to case. A ZIP package is mounted from its central
// directory alone and each entry is inflated when it is first read, into a
// cache of bounded size; 7z and RAR packages, whose entries share compressed
// blocks, are unpacked whole at the mount.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvex {

// One file of the package. The bytes never change once mounted, so a reader
// (the URI scheme handler) may keep its reference while it serves them, even if
// the table is cleared or replaced meanwhile.
using VFStream = std::shared_ptr<const std::vector<std::uint8_t>>;

// A package that cannot be opened, is damaged beyond its single entries, or
// unpacks to more than the limit. Its message says which package and why.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The default ceiling on the bytes one mount may unpack: 1 GiB, or
// ORVEX_PACKAGE_LIMIT_MB megabytes when that variable holds a positive number.
std::uint64_t DefaultUnpackLimit();

// The default ceiling on the entries of one package. A web application of
// more files than this is far beyond any seen; each entry costs memory of its
// own, and an archive can list millions of empty files in a few hundred
// kilobytes.
inline constexpr std::uint64_t kDefaultEntryLimit = 200000;

// The default ceiling on the inflated entries a ZIP mount keeps for later
// reads. An entry larger than this is kept on its own, the last one read.
inline constexpr std::uint64_t kDefaultEntryCacheBytes = std::uint64_t{32} << 20;

class PackageSource;
struct ZipEntryPlace;

class PackageTable {
 public:
  struct Entry {
    std::string Name;
    std::uint64_t Size = 0;  // as the archive declares it, for ZIP entries not yet read
  };

  PackageTable();
  ~PackageTable();
  PackageTable(const PackageTable&) = delete;
  PackageTable& operator=(const PackageTable&) = delete;

  // Replaces the table with the files of `package`, named below `virtualFolder`.
  // An empty package only clears the table. On PackageError the table is empty.
  // `displayName` names the package in error messages (the virtual folder
  // when empty).
  void Mount(std::string_view virtualFolder, std::span<const std::uint8_t> package,
             const std::string& password, std::string_view displayName = {});

  // Mounts the package file at `path` with the path itself as the virtual folder.
  // Returns false, leaving the table untouched, when there is no such file.
  bool MountFile(const std::string& path, const std::string& password);

  void Clear();

  // The stream stored under `fullFileName` (any case), or null. A ZIP entry
  // is inflated on its first read and kept in the cache; while a reader
  // holds its stream, or the cache does, it is never inflated again.
  VFStream GetVFStream(std::string_view fullFileName) const;

  // True when the entry (any case) is encrypted and could not be decrypted
  // with the password of the mount: its stream holds nothing usable. (A ZIP
  // entry is read to find out.)
  bool IsLocked(std::string_view fullFileName) const;

  // How many times entry data has been read out of the package since this
  // table was made (each ZIP entry read, each entry unpacked at a mount).
  std::uint64_t EntryReads() const;
  // Ceiling on the bytes of inflated ZIP entries the table keeps.
  void SetEntryCacheLimit(std::uint64_t bytes);

  std::size_t Size() const { return FEntries.size(); }
  // In archive order.
  const std::vector<Entry>& Entries() const { return FEntries; }

  // Ceiling on the bytes (file data plus names plus a fixed overhead per entry)
  // one mount may unpack.
  void SetUnpackLimit(std::uint64_t bytes) { FUnpackLimit = bytes; }
  std::uint64_t UnpackLimit() const { return FUnpackLimit; }
  // Ceiling on the entries of one mount.
  void SetEntryLimit(std::uint64_t entries) { FEntryLimit = entries; }

 private:
  struct Stored;
  static Stored Unpacked(VFStream bytes, bool locked);
  void Add(std::string name, Stored stored);
  bool MountZip(std::string_view virtualFolder, std::shared_ptr<const PackageSource> source,
                const std::string& password, const std::string& displayName);
  VFStream Read(std::size_t index) const;
  void Keep(std::size_t index, const VFStream& stream) const;

  std::vector<Entry> FEntries;
  mutable std::vector<Stored> FStored;                  // beside FEntries
  std::unordered_map<std::string, std::size_t> FIndex;  // folded name -> FEntries index
  std::uint64_t FUnpackLimit;
  std::uint64_t FEntryLimit = kDefaultEntryLimit;
  // What later reads of a ZIP package need.
  std::shared_ptr<const PackageSource> FSource;
  std::string FPassword;
  // The cache of inflated entries: most recently read first.
  mutable std::mutex FMutex;
  mutable std::list<std::size_t> FRecent;
  mutable std::uint64_t FCachedBytes = 0;
  mutable VFStream FLargest;  // the last entry read that is larger than the whole cache
  mutable std::uint64_t FEntryReads = 0;
  std::uint64_t FCacheLimit = kDefaultEntryCacheBytes;
};

}  // namespace orvex
