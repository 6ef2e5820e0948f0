#pragma once
// The package table: every file of the application package, unpacked into
// memory at start-up and looked up by name without regard to case.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

class PackageTable {
 public:
  struct Entry {
    std::string Name;
    VFStream Stream;
  };

  PackageTable();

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

  // The stream stored under `fullFileName` (any case), or null.
  VFStream GetVFStream(std::string_view fullFileName) const;

  // True when the entry (any case) is encrypted and could not be decrypted
  // with the password of the mount: its stream holds nothing usable.
  bool IsLocked(std::string_view fullFileName) const;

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
  void Add(std::string name, VFStream stream, bool locked);

  std::vector<Entry> FEntries;
  std::unordered_map<std::string, std::size_t> FIndex;  // folded name -> FEntries index
  std::unordered_set<std::string> FLocked;              // folded names of locked entries
  std::uint64_t FUnpackLimit;
  std::uint64_t FEntryLimit = kDefaultEntryLimit;
};

}  // namespace orvex
