#include "host/core/package/package_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "host/core/log/log.h"
#include "host/core/package/capped_child.h"
#include "host/core/package/package_names.h"

namespace orvex {
namespace {

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReadPtr = std::unique_ptr<archive, ArchiveReadFree>;

// libarchive reads a package file in blocks of this size.
constexpr std::size_t kFileBlockSize = 1 << 20;
// A declared entry size only reserves address space, never more than this at once:
// a lying header must not cost memory, a true one rarely needs regrowth.
constexpr std::uint64_t kMaxReserve = std::uint64_t{256} << 20;
// Consecutive unreadable headers after which the archive counts as damaged.
constexpr int kMaxBadHeaders = 64;
// Every entry's overhead (kEntryOverhead) stands for the table's record, index
// node and shared stream, and the reader's own entry. Without it a small
// archive of millions of empty files costs gigabytes while its data and
// names stay far below the limit.
// Room for the 7z reader's table of contents (see CheckTableOfContentsFits):
// a package at the entry ceiling needs a few tens of megabytes.
constexpr std::uint64_t kTableOfContentsRoom = std::uint64_t{512} << 20;

// Entry names are read as UTF-8 whatever locale the process runs in: libarchive
// converts names to the thread's character set and drops those it cannot
// convert, so a "C" locale would lose every non-ASCII name.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale()
      : FLocale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (FLocale != static_cast<locale_t>(nullptr)) FPrevious = uselocale(FLocale);
  }
  ~ScopedUtf8Locale() {
    if (FLocale == static_cast<locale_t>(nullptr)) return;
    uselocale(FPrevious);
    freelocale(FLocale);
  }
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

 private:
  locale_t FLocale;
  locale_t FPrevious = static_cast<locale_t>(nullptr);
};

// libarchive's reason, or, when it gives none, what was being done and the
// system's error number if it set one.
std::string ErrorText(archive* a, const char* step) {
  if (const char* text = archive_error_string(a); text != nullptr && *text != '\0') return text;
  std::string text = std::string(step) + " failed without a reason from the archive reader";
  if (const int number = archive_errno(a); number > 0)
    text += " (error " + std::to_string(number) + ")";
  return text;
}

void EnableFormat(archive* a, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::Zip:
      archive_read_support_format_zip(a);
      break;
    case ArchiveFormat::SevenZip:
      archive_read_support_format_7zip(a);
      break;
    case ArchiveFormat::Rar:
      archive_read_support_format_rar(a);
      break;
    case ArchiveFormat::Rar5:
      archive_read_support_format_rar5(a);
      break;
  }
}

std::string LimitMessage(const ArchiveSource& source, std::uint64_t limit) {
  return UnpackLimitMessage(source.DisplayName, limit);
}

// Tracks the bytes and entries a mount has unpacked against its ceilings.
class UnpackBudget {
 public:
  UnpackBudget(const ArchiveSource& source, const UnpackLimits& limits)
      : FSource(source), FLimits(limits) {}
  std::uint64_t Remaining() const { return FLimits.Bytes - FUsed; }
  void Charge(std::uint64_t bytes) {
    if (bytes > Remaining()) throw PackageError(LimitMessage(FSource, FLimits.Bytes));
    FUsed += bytes;
  }
  void ChargeEntry() {
    if (++FEntries > FLimits.Entries) {
      throw PackageError(EntryLimitMessage(FSource.DisplayName, FLimits.Entries));
    }
    Charge(kEntryOverhead);
  }

 private:
  const ArchiveSource& FSource;
  UnpackLimits FLimits;
  std::uint64_t FUsed = 0;
  std::uint64_t FEntries = 0;
};

// Makes room for `needed` bytes without growing past what the budget still
// allows: plain doubling could reserve up to twice the limit.
void GrowWithinBudget(std::vector<std::uint8_t>& data, std::size_t needed,
                      const UnpackBudget& budget) {
  if (needed <= data.capacity()) return;
  const std::uint64_t doubled = std::max<std::uint64_t>(needed, data.capacity() * std::uint64_t{2});
  data.reserve(static_cast<std::size_t>(std::min(doubled, needed + budget.Remaining())));
}

// Reads the current entry's data. Blocks come straight from libarchive's
// buffers (or the package memory itself for stored entries) and are copied once.
// Damage ends the entry quietly with what was read so far.
std::vector<std::uint8_t> ReadEntryData(archive* a, archive_entry* entry, UnpackBudget& budget,
                                        const std::string& shownPath, bool& locked) {
  locked = false;
  std::vector<std::uint8_t> data;
  // Data beyond the declared size is damage (a header that lies to slip a
  // bomb past the check below); without a declared size the data is charged
  // as it arrives.
  std::uint64_t allowed = UINT64_MAX;
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
    allowed = static_cast<std::uint64_t>(archive_entry_size(entry));
    // An entry that declares more than the limit leaves is refused before
    // any of it is inflated, so a compression bomb costs no memory.
    if (allowed > budget.Remaining()) budget.Charge(allowed);
  }
  if (allowed != UINT64_MAX && allowed > 0) {
    const auto reserve = std::min({allowed, budget.Remaining(), kMaxReserve});
    try {
      data.reserve(static_cast<std::size_t>(reserve));
    } catch (const std::bad_alloc&) {
      // Only a hint: the data grows as it arrives.
    }
  }
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(a, &block, &size, &offset);
    if (result == ARCHIVE_EOF) break;
    if (result < ARCHIVE_WARN) {  // damaged entry or wrong password
      locked = archive_entry_is_data_encrypted(entry) != 0;
      break;
    }
    if (offset < 0 || static_cast<std::uint64_t>(offset) < data.size()) break;
    // A gap before the block is a hole in a sparse entry: zeros.
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
    if (end > allowed) {
      OutputDebugFmt("EnableVirtualFileSystem cut [%s]: more data than its declared %llu bytes",
                     shownPath.c_str(), static_cast<unsigned long long>(allowed));
      break;
    }
    budget.Charge(end - data.size());
    GrowWithinBudget(data, static_cast<std::size_t>(end), budget);
    if (static_cast<std::uint64_t>(offset) > data.size())
      data.resize(static_cast<std::size_t>(offset));
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    data.insert(data.end(), bytes, bytes + size);
  }
  // Give back what a wrong size hint reserved, when it is worth a copy.
  if (data.capacity() - data.size() > (std::size_t{1} << 20)) data.shrink_to_fit();
  return data;
}

PackageError DamagedError(const ArchiveSource& source, ArchiveFormat format, archive* a) {
  return PackageError("Cannot read package " + source.DisplayName + " as " +
                      ArchiveFormatName(format) + ": " + ErrorText(a, "reading the next entry") +
                      " (the package is damaged)");
}

ArchiveReadPtr OpenArchive(const ArchiveSource& source, ArchiveFormat format,
                           const std::string& password) {
  ArchiveReadPtr reader(archive_read_new());
  if (!reader) throw PackageError("Cannot create an archive reader for " + source.DisplayName);
  EnableFormat(reader.get(), format);
  if (!password.empty()) archive_read_add_passphrase(reader.get(), password.c_str());
  const int opened =
      source.FilePath.empty()
          ? archive_read_open_memory(reader.get(), source.Memory.data(), source.Memory.size())
          : archive_read_open_filename(reader.get(), source.FilePath.c_str(), kFileBlockSize);
  if (opened != ARCHIVE_OK) {
    throw PackageError("Cannot open package " + source.DisplayName + " as " +
                       ArchiveFormatName(format) + ": " +
                       ErrorText(reader.get(), "opening the archive"));
  }
  return reader;
}

// The 7z reader sizes its tables of entries, folders and streams from the
// counts the archive declares, all at once, before it reads one entry: a few
// hundred bytes can ask for tens of gigabytes, and no budget of ours is
// asked first. So the table is read once in a child whose memory is capped,
// and only a table that fits there is read here.
void CheckTableOfContentsFits(const ArchiveSource& source, ArchiveFormat format,
                              const std::string& password) {
  CappedChildResult probe;
  try {
    probe = RunCappedInChild(kTableOfContentsRoom, [&](bool& outOfMemory) -> std::string {
      ArchiveReadPtr reader = OpenArchive(source, format, password);
      archive_entry* entry = nullptr;
      errno = 0;
      if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_FATAL) return {};
      outOfMemory = errno == ENOMEM || archive_errno(reader.get()) == ENOMEM;
      return DamagedError(source, format, reader.get()).what();
    });
  } catch (const std::runtime_error& e) {
    throw PackageError("Cannot check package " + source.DisplayName + ": " + e.what());
  }
  switch (probe.Result) {
    case CappedChildResult::Outcome::Succeeded:
      return;
    case CappedChildResult::Outcome::Failed:
      throw PackageError(probe.Text);
    case CappedChildResult::Outcome::OutOfMemory:
      break;
  }
  throw PackageError("Cannot read package " + source.DisplayName + " as " +
                     ArchiveFormatName(format) + ": its table of contents needs more than " +
                     std::to_string(kTableOfContentsRoom >> 20) +
                     " MB of memory (the package is damaged)");
}

// The package as the ZIP reader sees it when it reads one entry alone: the
// archive's own bytes up to its central directory, then a directory of that
// one entry's record and an end record. The reader seeks to the entry's
// local header, as it would in the whole archive.
class OneEntryArchive {
 public:
  OneEntryArchive(const PackageSource& source, const ZipEntryPlace& place)
      : FSource(source), FPlace(place) {
    FTail.resize(place.RecordSize);
    if (source.ReadAt(place.RecordOffset, FTail.data(), FTail.size()) != FTail.size())
      FTail.clear();
    const std::uint64_t directoryEnd = place.DirectoryOffset + FTail.size();
    if (place.DirectoryOffset >= 0xFFFFFFFF) {
      Put32(0x06064b50);
      Put64(44);
      Put16(45);
      Put16(45);
      Put32(0);
      Put32(0);
      Put64(1);
      Put64(1);
      Put64(FTail.size());
      Put64(place.DirectoryOffset);
      Put32(0x07064b50);
      Put32(0);
      Put64(directoryEnd);
      Put32(1);
      Put32(0x06054b50);
      Put32(0);
      Put32(0xFFFFFFFF);
      Put32(0xFFFFFFFF);
      Put32(0xFFFFFFFF);
      Put16(0);
    } else {
      Put32(0x06054b50);
      Put32(0);
      Put16(1);
      Put16(1);
      Put32(static_cast<std::uint32_t>(place.RecordSize));
      Put32(static_cast<std::uint32_t>(place.DirectoryOffset));
      Put16(0);
    }
  }
  bool Usable() const { return FTail.size() > 0; }
  std::uint64_t Size() const { return FPlace.DirectoryOffset + FTail.size(); }

  static la_ssize_t Read(archive*, void* self, const void** block) {
    auto* me = static_cast<OneEntryArchive*>(self);
    const std::uint64_t size = me->Size();
    if (me->FPosition >= size) return 0;
    std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - me->FPosition));
    me->FBlock.resize(kBlock);
    std::size_t got = 0;
    if (me->FPosition < me->FPlace.DirectoryOffset) {
      count = static_cast<std::size_t>(
          std::min<std::uint64_t>(count, me->FPlace.DirectoryOffset - me->FPosition));
      got = me->FSource.ReadAt(me->FPlace.ArchiveStart + me->FPosition, me->FBlock.data(), count);
      if (got == 0) return 0;  // the file has become shorter: the reader sees its end
    } else {
      const auto from = static_cast<std::size_t>(me->FPosition - me->FPlace.DirectoryOffset);
      std::copy_n(me->FTail.data() + from, count, me->FBlock.data());
      got = count;
    }
    me->FPosition += got;
    *block = me->FBlock.data();
    return static_cast<la_ssize_t>(got);
  }
  static la_int64_t Seek(archive*, void* self, la_int64_t offset, int whence) {
    auto* me = static_cast<OneEntryArchive*>(self);
    const auto base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? static_cast<la_int64_t>(me->FPosition)
                                           : static_cast<la_int64_t>(me->Size());
    if (base + offset < 0) return ARCHIVE_FATAL;
    me->FPosition = static_cast<std::uint64_t>(base + offset);
    return static_cast<la_int64_t>(me->FPosition);
  }
  static la_int64_t Skip(archive*, void* self, la_int64_t request) {
    auto* me = static_cast<OneEntryArchive*>(self);
    me->FPosition += static_cast<std::uint64_t>(request);
    return request;
  }

 private:
  static constexpr std::size_t kBlock = 256 * 1024;
  void Put16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) FTail.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Put32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) FTail.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Put64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) FTail.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  const PackageSource& FSource;
  const ZipEntryPlace& FPlace;
  std::vector<std::uint8_t> FTail;
  std::vector<std::uint8_t> FBlock;
  std::uint64_t FPosition = 0;
};

}  // namespace

std::string UnpackLimitMessage(const std::string& displayName, std::uint64_t limit) {
  return "Package " + displayName + " unpacks to more than " +
         std::to_string(limit / (1024 * 1024)) + " MB (" + std::to_string(limit) +
         " bytes); set ORVEX_PACKAGE_LIMIT_MB to allow more";
}

std::string EntryLimitMessage(const std::string& displayName, std::uint64_t entries) {
  return "Package " + displayName + " holds more than " + std::to_string(entries) + " entries";
}

ZipEntryData ReadZipEntry(const PackageSource& source, const ZipEntryPlace& place,
                          const std::string& password, std::uint64_t limit,
                          const std::string& shownPath) {
  const ScopedUtf8Locale utf8;
  ZipEntryData result;
  OneEntryArchive stream(source, place);
  if (!stream.Usable()) return result;
  ArchiveReadPtr reader(archive_read_new());
  if (!reader) return result;
  archive* a = reader.get();
  archive_read_support_format_zip_seekable(a);
  if (!password.empty()) archive_read_add_passphrase(a, password.c_str());
  archive_read_set_read_callback(a, &OneEntryArchive::Read);
  archive_read_set_seek_callback(a, &OneEntryArchive::Seek);
  archive_read_set_skip_callback(a, &OneEntryArchive::Skip);
  archive_read_set_callback_data(a, &stream);
  archive_entry* entry = nullptr;
  if (archive_read_open1(a) != ARCHIVE_OK || archive_read_next_header(a, &entry) < ARCHIVE_WARN) {
    OutputDebugFmt("EnableVirtualFileSystem damaged [%s]: %s", shownPath.c_str(),
                   ErrorText(a, "reading the entry").c_str());
    result.Locked = place.Encrypted && password.empty();
    return result;
  }
  ArchiveSource named{{}, {}, shownPath};
  UnpackBudget budget(named, {limit, 1});
  result.Data = ReadEntryData(a, entry, budget, shownPath, result.Locked);
  return result;
}

void ExtractArchive(const ArchiveSource& source, ArchiveFormat format, const std::string& password,
                    const UnpackLimits& limits, const ExtractedEntrySink& sink) {
  const ScopedUtf8Locale utf8;
  if (format == ArchiveFormat::SevenZip) CheckTableOfContentsFits(source, format, password);
  ArchiveReadPtr reader = OpenArchive(source, format, password);
  archive* a = reader.get();
  UnpackBudget budget(source, limits);
  int badHeaders = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(a, &entry);
    if (result == ARCHIVE_EOF) break;
    // A fatal error leaves the reader unable to reach the next entry.
    if (result == ARCHIVE_FATAL) throw DamagedError(source, format, a);
    if (result < ARCHIVE_WARN) {  // this header is unusable, the next may be fine
      if (++badHeaders > kMaxBadHeaders) throw DamagedError(source, format, a);
      continue;
    }
    badHeaders = 0;
    budget.ChargeEntry();
    if (archive_entry_filetype(entry) != AE_IFREG) continue;

    const char* rawPath = archive_entry_pathname_utf8(entry);
    if (rawPath == nullptr) rawPath = archive_entry_pathname(entry);
    const std::string shownPath = rawPath != nullptr ? rawPath : "";
    auto path = NormaliseEntryPath(shownPath);
    if (!path) {
      OutputDebugFmt("EnableVirtualFileSystem skip [%s]", shownPath.c_str());
      continue;
    }
    budget.Charge(path->size());
    bool locked = false;
    auto data = ReadEntryData(a, entry, budget, shownPath, locked);
    sink(std::move(*path), std::make_shared<const std::vector<std::uint8_t>>(std::move(data)),
         locked);
  }
}

}  // namespace orvex
