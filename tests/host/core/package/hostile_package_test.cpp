// Damaged and hostile packages: the mount either succeeds with what it can
// read or fails with PackageError, never crashes, and never leaves the table
// holding part of a failed package.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "host/core/package/package_table.h"
#include "tests/host/core/package/test_support.h"

namespace orvex {
namespace {

using test::ArchiveItem;
using test::Bytes;
using test::MakeArchive;
using test::Text;

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// Offset of the data of the n-th local file header (0-based) of a ZIP.
std::size_t ZipEntryDataOffset(const Bytes& zip, int n) {
  for (std::size_t i = 0; i + 30 <= zip.size(); ++i) {
    if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4 && n-- == 0) {
      const std::size_t nameLength = zip[i + 26] | (zip[i + 27] << 8);
      const std::size_t extraLength = zip[i + 28] | (zip[i + 29] << 8);
      return i + 30 + nameLength + extraLength;
    }
  }
  throw std::runtime_error("no such entry");
}

// Mounting must end in success or PackageError; a failure leaves no entries.
// After a success every entry can be read (a ZIP entry is inflated only
// then, so its damage shows here) and holds no more than it declared.
void ExpectCleanOutcome(PackageTable& table, const Bytes& package, const std::string& what) {
  try {
    table.Mount("/p", package, "");
  } catch (const PackageError& e) {
    EXPECT_EQ(table.Size(), 0u) << what;
    EXPECT_NE(std::string(e.what()), "") << what;
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": unexpected " << e.what();
    return;
  }
  for (const auto& entry : table.Entries()) {
    const VFStream stream = table.GetVFStream(entry.Name);
    ASSERT_NE(stream, nullptr) << what << " " << entry.Name;
    EXPECT_LE(stream->size(), entry.Size) << what << " " << entry.Name;
  }
}

TEST(HostilePackage, NamesCannotLeaveTheVirtualFolder) {
  const Bytes package = MakeArchive({{"../../etc/evil", "1"},
                                     {"/abs/file.txt", "2"},
                                     {"a/../../x", "3"},
                                     {"..\\..\\win", "4"},
                                     {"ok/../ok.txt", "5"}});
  PackageTable table;
  table.Mount("/r/app.pkg", package, "");
  std::vector<std::string> names;
  for (const auto& entry : table.Entries()) names.push_back(entry.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"/r/app.pkg/abs/file.txt", "/r/app.pkg/ok.txt"}));
  EXPECT_EQ(Text(table.GetVFStream("/r/app.pkg/abs/file.txt")), "2");
}

TEST(HostilePackage, TruncatedPackagesFailCleanly) {
  const Bytes zip = MakeArchive(
      {{"a.bin", Noise(40000, 1)}, {"b.bin", Noise(40000, 2)}, {"c.bin", Noise(40000, 3)}});
  PackageTable table;
  // Cut inside the last entry's data: the reader cannot reach the end.
  Bytes cut(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(zip.size() * 3 / 4));
  EXPECT_THROW(table.Mount("/p", cut, ""), PackageError);
  EXPECT_EQ(table.Size(), 0u);
  for (std::size_t length = 1; length < zip.size(); length += 997) {
    ExpectCleanOutcome(table, Bytes(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(length)),
                       "cut at " + std::to_string(length));
  }
}

TEST(HostilePackage, DamagedEntryKeepsWhatWasReadAndTheOthersSurvive) {
  const std::string text(60000, 'q');
  Bytes zip =
      MakeArchive({{"a.txt", "first"}, {"b.txt", text + Noise(20000, 5)}, {"c.txt", "third"}});
  const std::size_t data = ZipEntryDataOffset(zip, 1);
  for (std::size_t i = data + 40; i < data + 80; ++i) zip[i] ^= 0x5A;
  PackageTable table;
  table.Mount("/p", zip, "");
  ASSERT_EQ(table.Size(), 3u);
  EXPECT_EQ(Text(table.GetVFStream("/p/a.txt")), "first");
  EXPECT_EQ(Text(table.GetVFStream("/p/c.txt")), "third");
  const auto damaged = table.GetVFStream("/p/b.txt");
  ASSERT_NE(damaged, nullptr);
  EXPECT_LT(damaged->size(), 80000u);
}

TEST(HostilePackage, UnpackLimitStopsZipBombs) {
  struct BombCase {
    const char* name;
    std::vector<ArchiveItem> items;
  };
  const std::vector<BombCase> cases = {
      {"one big entry", {{"zeros.bin", std::string(8 << 20, '\0')}}},
      {"many entries",
       [] {
         std::vector<ArchiveItem> items;
         for (int i = 0; i < 40; ++i)
           items.push_back({"f" + std::to_string(i), std::string(100000, 'z')});
         return items;
       }()},
  };
  for (const auto& c : cases) {
    const Bytes package = MakeArchive(c.items);
    ASSERT_LT(package.size(), 200000u) << c.name << " should be small when packed";
    PackageTable table;
    table.SetUnpackLimit(1 << 20);
    table.Mount("/p", MakeArchive({{"old.txt", "old"}}), "");
    try {
      table.Mount("/p", package, "");
      ADD_FAILURE() << c.name << " was mounted";
    } catch (const PackageError& e) {
      EXPECT_NE(std::string(e.what()).find("ORVEX_PACKAGE_LIMIT_MB"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(table.Size(), 0u) << c.name;
    table.SetUnpackLimit(64 << 20);
    EXPECT_NO_THROW(table.Mount("/p", package, "")) << c.name;
  }
}

TEST(HostilePackage, UnpackLimitComesFromTheEnvironment) {
  struct LimitCase {
    const char* value;
    std::uint64_t expected;
  };
  const std::vector<LimitCase> cases = {
      {nullptr, std::uint64_t{1} << 30},   {"5", 5u << 20},
      {"2048", std::uint64_t{2048} << 20}, {"0", std::uint64_t{1} << 30},
      {"-3", std::uint64_t{1} << 30},      {"12MB", std::uint64_t{1} << 30},
      {"", std::uint64_t{1} << 30},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env("ORVEX_PACKAGE_LIMIT_MB", c.value);
    EXPECT_EQ(DefaultUnpackLimit(), c.expected) << (c.value ? c.value : "unset");
    EXPECT_EQ(PackageTable().UnpackLimit(), c.expected);
  }
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(HostilePackage, HugeDeclaredSizesCostNoMemory) {
  Bytes zip = MakeArchive({{"small.txt", "tiny content"}, {"next.txt", "next"}});
  // Claim 4 GB unpacked for the first entry, in its local and central headers.
  for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
    const bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
    const bool central = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
    if (local || central) {
      const std::size_t field = i + (local ? 22 : 24);
      for (int k = 0; k < 4; ++k) zip[field + k] = 0xF0;
      if (local) i += 30;
    }
  }
  const long before = PeakResidentKiB();
  PackageTable table;
  for (int round = 0; round < 20; ++round) ExpectCleanOutcome(table, zip, "declared 4 GB");
  EXPECT_LT(PeakResidentKiB() - before, 64 * 1024) << "KiB of peak memory added";
  // More than the limit leaves, as far as anyone can tell before inflating it:
  // the package is over the limit.
  try {
    table.Mount("/p", zip, "");
    ADD_FAILURE() << "a package declaring 4 GB was mounted";
  } catch (const PackageError& e) {
    EXPECT_NE(std::string(e.what()).find("ORVEX_PACKAGE_LIMIT_MB"), std::string::npos) << e.what();
  }
}

// Empty files cost memory too (the table's records, the reader's entries):
// each entry counts a fixed overhead against the limit, and the number of
// entries has a ceiling of its own.
TEST(HostilePackage, ManyEmptyEntriesCountAgainstTheLimits) {
  const auto emptyFiles = [](int count) {
    std::vector<ArchiveItem> items;
    for (int i = 0; i < count; ++i) items.push_back({"e" + std::to_string(i), ""});
    return items;
  };
  for (const std::string format : {"zip", "7zip"}) {
    SCOPED_TRACE(format);
    const Bytes package = MakeArchive(emptyFiles(5000), format);
    PackageTable table;
    table.SetUnpackLimit(1 << 20);  // 5000 entries are about 5 MB of overhead
    try {
      table.Mount("/p", package, "");
      ADD_FAILURE() << "5000 empty files fit into 1 MiB";
    } catch (const PackageError& e) {
      EXPECT_NE(std::string(e.what()).find("ORVEX_PACKAGE_LIMIT_MB"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(table.Size(), 0u);
    table.SetUnpackLimit(64 << 20);
    EXPECT_NO_THROW(table.Mount("/p", package, ""));
    EXPECT_EQ(table.Size(), 5000u);

    table.SetEntryLimit(1000);
    EXPECT_NO_THROW(table.Mount("/p", MakeArchive(emptyFiles(1000), format), ""));
    EXPECT_EQ(table.Size(), 1000u);
    try {
      table.Mount("/p", MakeArchive(emptyFiles(1001), format), "");
      ADD_FAILURE() << "1001 entries passed a ceiling of 1000";
    } catch (const PackageError& e) {
      EXPECT_STREQ(e.what(), "Package /p holds more than 1000 entries");
    }
    EXPECT_EQ(table.Size(), 0u);
  }
}

// Writes a ZIP file holding one entry of `size` zero bytes, streamed to disk
// so the test itself never holds it.
void WriteZeroBomb(const std::filesystem::path& path, std::uint64_t size) {
  std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
  ASSERT_EQ(archive_write_set_format_zip(a.get()), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(a.get(), path.c_str()), ARCHIVE_OK);
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                             archive_entry_free);
  archive_entry_set_pathname(e.get(), "zeros.bin");
  archive_entry_set_filetype(e.get(), AE_IFREG);
  archive_entry_set_perm(e.get(), 0644);
  archive_entry_set_size(e.get(), static_cast<la_int64_t>(size));
  ASSERT_EQ(archive_write_header(a.get(), e.get()), ARCHIVE_OK);
  const std::string zeros(1 << 20, '\0');
  for (std::uint64_t written = 0; written < size; written += zeros.size())
    ASSERT_EQ(archive_write_data(a.get(), zeros.data(), zeros.size()),
              static_cast<la_ssize_t>(zeros.size()));
  ASSERT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
}

// A bomb whose header says how large it is stops before any of it is
// inflated, so memory never approaches the limit. The mount runs in a child
// process whose peak memory is its own.
TEST(HostilePackage, DeclaredBombsStopBeforeTheirDataIsRead) {
  test::Sandbox sandbox;
  const auto bomb = sandbox / "bomb.zip";
  WriteZeroBomb(bomb, std::uint64_t{512} << 20);
  ASSERT_LT(std::filesystem::file_size(bomb), 2u << 20);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PackageTable table;
    table.SetUnpackLimit(std::uint64_t{128} << 20);
    try {
      table.MountFile(bomb.string(), "");
    } catch (const PackageError&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the bomb was mounted";
  EXPECT_LT(usage.ru_maxrss, 48 * 1024) << "KiB at the peak, with a limit of 128 MiB";
}

// A 7z whose plain header declares 100,000,000 files and describes none:
// signature, version 0.4, start-header CRC, next header at offset 0 of 8
// bytes with its CRC, then kHeader, kFilesInfo, the count 0x05F5E100, kEnd.
// The archive reader would allocate its 8.8 GB entry table for it at once.
TEST(HostilePackage, A7zTableOfContentsTooLargeForMemoryIsRefusedOutsideTheHost) {
  const Bytes package = {0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c, 0x00, 0x04, 0x99, 0xe2,
                         0x4d, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xed,
                         0xf5, 0x60, 0x01, 0x05, 0xe5, 0x00, 0xe1, 0xf5, 0x00, 0x00};
  test::Sandbox sandbox;
  const auto path = sandbox / "huge-table.7z";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(package.data()),
              static_cast<std::streamsize>(package.size()));
  }
  const std::string expected =
      " as 7z: its table of contents needs more than 512 MB of memory (the package is damaged)";
  PackageTable table;
  table.Mount("/p", MakeArchive({{"old.txt", "old"}}), "");
  try {
    table.Mount("/p", package, "");
    ADD_FAILURE() << "mounted";
  } catch (const PackageError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read package /p" + expected);
  }
  EXPECT_EQ(table.Size(), 0u);
  try {
    table.MountFile(path.string(), "");
    ADD_FAILURE() << "mounted";
  } catch (const PackageError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read package " + path.string() + expected);
  }
  // A real 7z passes the same check.
  EXPECT_NO_THROW(table.Mount("/p", MakeArchive({{"a.txt", "a"}, {"b/c.txt", "c"}}, "7zip"), ""));
  EXPECT_EQ(table.Size(), 2u);
}

TEST(HostilePackage, RandomDamageNeverCrashes) {
  const std::vector<ArchiveItem> items = {
      {"web/index.html", std::string(3000, 'h') + Noise(2000, 7)},
      {"web/app.js", Noise(5000, 8)},
      {"preload.json", "{\"MainWindow\":{\"url\":\"x\"}}"}};
  std::mt19937 random(20240601);
  for (const std::string format : {"zip", "7zip"}) {
    const Bytes original = MakeArchive(items, format);
    PackageTable table;
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = original;
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int k = 0; k < flips; ++k) {
        damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
      }
      ExpectCleanOutcome(table, damaged, format + " round " + std::to_string(round));
    }
  }
}

TEST(HostilePackage, GarbageIsNotAPackage) {
  PackageTable table;
  table.Mount("/p", MakeArchive({{"old.txt", "old"}}), "");
  EXPECT_THROW(table.Mount("/p", test::ToBytes(Noise(5000, 9)), ""), PackageError);
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_THROW(table.Mount("/p", test::ToBytes("PK\x03\x04"), ""), PackageError);
}

}  // namespace
}  // namespace orvex
