/*
 * Mounts small archives built in memory and checks what the table then lists and hands out. Mount
 * and MountFile replace the previous contents with one entry per file, named by virtual folder
 * plus normalised path; GetVFStream finds an entry whatever its case and returns its bytes, or
 * null. ZIP entries are inflated on first read and 7z entries during the mount, which the tests
 * tell apart by the EntryReads counter. The closing tests call the name helpers directly, since
 * listing and lookup both rest on them.
 */
#include "host/core/package/package_table.h"

#include <gtest/gtest.h>

#include "host/core/package/package_names.h"
#include "host/core/package/stream_reader.h"
#include "tests/host/core/package/test_support.h"

namespace orvex {
namespace {

using test::ArchiveItem;
using test::Bytes;
using test::MakeArchive;
using test::Text;

// Has no trailing slash, so the tests append "/name" to get the full name of an entry.
const char kFolder[] = "/opt/orvex/resource/app.pkg";

// Keeps the order of Entries(), so comparing the result with a vector checks the order of the
// entries as well as their names.
std::vector<std::string> Names(const PackageTable& table) {
  std::vector<std::string> names;
  for (const auto& entry : table.Entries()) names.push_back(entry.Name);
  return names;
}

TEST(PackageTable, MountsFilesInArchiveOrderBelowTheVirtualFolder) {
  for (const std::string format : {"zip", "7zip"}) {
    // The third field marks an item as a folder. "web/" is stored in the archive but must not turn
    // up among the names below.
    const Bytes package = MakeArchive({{"web/", "", true},
                                       {"web/index.html", "<html>"},
                                       {"preload.json", "{}"},
                                       {"web/img/a.png", std::string(100000, 'x')}},
                                      format);
    PackageTable table;
    table.Mount(kFolder, package, "");
    EXPECT_EQ(Names(table), (std::vector<std::string>{kFolder + std::string("/web/index.html"),
                                                      kFolder + std::string("/preload.json"),
                                                      kFolder + std::string("/web/img/a.png")}))
        << format;
    EXPECT_EQ(Text(table.GetVFStream(kFolder + std::string("/web/index.html"))), "<html>");
    EXPECT_EQ(table.GetVFStream(kFolder + std::string("/web/img/a.png"))->size(), 100000u);
    EXPECT_EQ(table.GetVFStream(kFolder + std::string("/web")), nullptr) << "folders are skipped";
  }
}

TEST(PackageTable, LooksNamesUpWithoutRegardToCase) {
  // The accented name makes the lookup fold letters outside ASCII, where É and é are different
  // two-byte sequences in UTF-8.
  const Bytes package = MakeArchive({{"web/index.html", "page"}, {"Données/Été.TXT", "accents"}});
  PackageTable table;
  table.Mount(kFolder, package, "");
  const std::string upper = "/OPT/ORVEX/RESOURCE/APP.PKG/WEB/INDEX.HTML";
  EXPECT_EQ(Text(table.GetVFStream(upper)), "page");
  EXPECT_EQ(Text(table.GetVFStream(kFolder + std::string("/web/Index.Html"))), "page");
  EXPECT_EQ(Text(table.GetVFStream(kFolder + std::string("/DONNÉES/été.txt"))), "accents");
  EXPECT_EQ(table.GetVFStream(kFolder + std::string("/web/index.htm")), nullptr);
  // Lookup folds case but leaves separators alone: a backslash is turned into a slash in the
  // archive's paths at the mount, not in the name asked for.
  EXPECT_EQ(table.GetVFStream(kFolder + std::string("/web\\index.html")), nullptr);
}

TEST(PackageTable, NormalisesEntryPathsAndTheSeparator) {
  // Backslashes become slashes, while empty and "." parts drop out: "./a//b/./c.txt" is listed as
  // a/b/c.txt.
  const Bytes package = MakeArchive({{"web\\css\\site.css", "css"}, {"./a//b/./c.txt", "c"}});
  PackageTable table;
  table.Mount(kFolder + std::string("/"), package, "");  // separator already there
  EXPECT_EQ(Names(table), (std::vector<std::string>{kFolder + std::string("/web/css/site.css"),
                                                    kFolder + std::string("/a/b/c.txt")}));
}

TEST(PackageTable, TwoReadersOfOneEntryKeepTheirOwnPositions) {
  PackageTable table;
  table.Mount(kFolder, MakeArchive({{"f.txt", "0123456789"}}), "");
  const VFStream stream = table.GetVFStream(kFolder + std::string("/f.txt"));
  VFStreamReader first(stream);
  VFStreamReader second(stream);
  char buffer[16] = {};
  ASSERT_EQ(first.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  ASSERT_EQ(second.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  // Two back from the end of 10 bytes is position 8, so the 16-byte read that follows gets only
  // the 2 bytes left.
  EXPECT_EQ(first.Seek(-2, VFStreamReader::Origin::End), 8);
  EXPECT_EQ(first.Read(buffer, sizeof buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  // The second reader stood at 3 after its own read, so one forward gives 4; the first reader's
  // seek to 8 did not move it.
  EXPECT_EQ(second.Seek(1, VFStreamReader::Origin::Current), 4);
  EXPECT_EQ(second.Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "45");
  // A seek to before the start returns -1 and leaves the position at 6, where the read of "45"
  // ended.
  EXPECT_EQ(second.Seek(-1, VFStreamReader::Origin::Begin), -1);
  EXPECT_EQ(second.Position(), 6u);
  // Seeking past the end is allowed and reports the new position; a read from there returns 0
  // bytes.
  EXPECT_EQ(second.Seek(50, VFStreamReader::Origin::Begin), 50);
  EXPECT_EQ(second.Read(buffer, 2), 0u);

  // A reader keeps its bytes even when the table goes on without them.
  table.Clear();
  EXPECT_EQ(first.Seek(0, VFStreamReader::Origin::Begin), 0);
  EXPECT_EQ(first.Read(buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
}

TEST(PackageTable, EmptyPackagesAndPackagesWithoutFiles) {
  PackageTable table;
  // An entry is mounted before each case, so that a size of 0 afterwards proves the new mount
  // removed it.
  table.Mount(kFolder, MakeArchive({{"old.txt", "old"}}), "");
  ASSERT_EQ(table.Size(), 1u);

  table.Mount(kFolder, MakeArchive({{"a/", "", true}, {"a/b/", "", true}}), "");
  EXPECT_EQ(table.Size(), 0u) << "folders only";

  table.Mount(kFolder, MakeArchive({{"old.txt", "old"}}), "");
  table.Mount(kFolder, MakeArchive({}), "");
  EXPECT_EQ(table.Size(), 0u) << "no items";

  table.Mount(kFolder, MakeArchive({{"old.txt", "old"}}), "");
  table.Mount(kFolder, Bytes{}, "");
  EXPECT_EQ(table.Size(), 0u) << "an empty stream clears the table";
  EXPECT_EQ(table.GetVFStream(kFolder + std::string("/old.txt")), nullptr);
}

TEST(PackageTable, EmptyFilesAreEntriesToo) {
  PackageTable table;
  table.Mount(kFolder, MakeArchive({{"empty.txt", ""}}), "");
  const VFStream stream = table.GetVFStream(kFolder + std::string("/empty.txt"));
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->empty());
}

TEST(PackageTable, NamesDifferingOnlyInCaseKeepTheLaterFile) {
  PackageTable table;
  table.Mount(kFolder, MakeArchive({{"A.txt", "first"}, {"b.txt", "b"}, {"a.TXT", "second"}}), "");
  // The later file takes over the slot of the first one: a.TXT stands ahead of b.txt although it
  // came last in the archive, and it brings its own spelling and bytes.
  EXPECT_EQ(Names(table), (std::vector<std::string>{kFolder + std::string("/a.TXT"),
                                                    kFolder + std::string("/b.txt")}));
  EXPECT_EQ(Text(table.GetVFStream(kFolder + std::string("/A.TXT"))), "second");
}

TEST(PackageTable, MountFileUsesThePathAsVirtualFolder) {
  test::Sandbox sandbox;
  const auto path = sandbox / "resource/app.pkg";
  test::WriteFile(path, MakeArchive({{"preload.json", "{}"}}));
  PackageTable table;
  ASSERT_TRUE(table.MountFile(path.string(), ""));
  EXPECT_EQ(Names(table), (std::vector<std::string>{path.string() + "/preload.json"}));

  // A missing file (or a folder) changes nothing.
  EXPECT_FALSE(table.MountFile((sandbox / "resource/none.pkg").string(), ""));
  // The false result leaves the table as it was, so the entry from the first MountFile still
  // counts.
  EXPECT_FALSE(table.MountFile((sandbox / "resource").string(), ""));
  EXPECT_EQ(table.Size(), 1u);

  // An empty file is an empty stream.
  test::WriteFile(sandbox / "empty.pkg", {});
  EXPECT_TRUE(table.MountFile((sandbox / "empty.pkg").string(), ""));
  EXPECT_EQ(table.Size(), 0u);
}

TEST(PackageTable, WritesADebugLinePerEntry) {
  test::ScopedEnv debug("isDebug", "1");
  PackageTable table;
  ::testing::internal::CaptureStderr();
  table.Mount("/r/app.pkg", MakeArchive({{"web/", "", true}, {"web/i.html", "12345"}}), "");
  const std::string output = ::testing::internal::GetCapturedStderr();
  // The number after the name is the size of the entry, 5 for "12345".
  EXPECT_NE(output.find("EnableVirtualFileSystem add [/r/app.pkg/web/i.html],5"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("EnableVirtualFileSystem add [/r/app.pkg/web]"), std::string::npos)
      << output;
}

TEST(PackageTable, OpensEncryptedZipWithThePassword) {
  for (const std::string encryption : {"zipcrypt", "aes128", "aes256"}) {
    const Bytes package =
        MakeArchive({{"a.txt", "secret text"}, {"b.txt", std::string(70000, 'b')}}, "zip",
                    "zip:encryption=" + encryption, "pass word");
    PackageTable table;
    table.Mount("/p", package, "pass word");
    EXPECT_EQ(Text(table.GetVFStream("/p/a.txt")), "secret text") << encryption;
    EXPECT_EQ(table.GetVFStream("/p/b.txt")->size(), 70000u) << encryption;
    EXPECT_FALSE(table.IsLocked("/p/a.txt")) << encryption;

    // Without the right password every entry is there but holds nothing
    // usable, and says so.
    for (const std::string password : {"", "wrong"}) {
      table.Mount("/p", package, password);
      // A wrong password does not make Mount throw; the entries are listed, and the trouble shows
      // only when one is read or asked about with IsLocked.
      ASSERT_EQ(table.Size(), 2u) << encryption << " password '" << password << "'";
      EXPECT_NE(Text(table.GetVFStream("/p/a.txt")), "secret text");
      EXPECT_TRUE(table.IsLocked("/P/A.TXT")) << encryption << " password '" << password << "'";
    }
    // The new package has an entry of the same name, so a lock remembered by name from the mount
    // before would show here.
    table.Mount("/p", MakeArchive({{"a.txt", "plain"}}), "");
    EXPECT_FALSE(table.IsLocked("/p/a.txt")) << "a new mount forgets";
  }
}

// Repeats every 61 bytes, but i / 4093 raises the values by one per block, so data from the wrong
// offset does not compare equal. With seed 'a', index 4093 gives 97 + 6 + 1 = 104, where index 0
// gives 97.
std::string Pattern(std::size_t size, char seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + (i % 61) + (i / 4093));
  return text;
}

// A ZIP mount reads only the central directory; each entry is inflated when
// first read and then served from the cache, or from the stream a reader
// still holds, without being inflated again.
TEST(PackageTable, ZipEntriesAreInflatedOnTheirFirstReadAndKeptInABoundedCache) {
  const std::string a = Pattern(100000, 'a'), b = Pattern(100000, 'b'), c = Pattern(100000, 'c');
  const std::string large = Pattern(400000, 'L');
  test::Sandbox sandbox;
  const auto path = sandbox / "app.pkg";
  test::WriteFile(path, MakeArchive({{"a", a}, {"b", b}, {"c", c}, {"large", large}}));
  PackageTable table;
  // Two entries of 100000 bytes fit into 250000; a third would make 300000, so one has to go.
  table.SetEntryCacheLimit(250000);  // two of the small entries
  ASSERT_TRUE(table.MountFile(path.string(), ""));
  EXPECT_EQ(table.EntryReads(), 0u) << "the mount inflates nothing";
  ASSERT_EQ(table.Size(), 4u);
  EXPECT_EQ(table.Entries()[0].Size, 100000u);
  const std::string vf = path.string();
  const auto reads = [&] { return table.EntryReads(); };

  // The upper-case name and the lower-case one below must share a cache slot, or the second read
  // would count again.
  EXPECT_EQ(Text(table.GetVFStream(vf + "/A")), a);
  EXPECT_EQ(reads(), 1u);
  EXPECT_EQ(Text(table.GetVFStream(vf + "/a")), a);
  EXPECT_EQ(reads(), 1u) << "the second read comes from the cache";

  // b and c push a out of the cache: it is inflated again.
  EXPECT_EQ(Text(table.GetVFStream(vf + "/b")), b);
  EXPECT_EQ(Text(table.GetVFStream(vf + "/c")), c);
  EXPECT_EQ(reads(), 3u);
  EXPECT_EQ(Text(table.GetVFStream(vf + "/a")), a);
  EXPECT_EQ(reads(), 4u);

  // A stream a reader still holds is handed out again, cached or not.
  const VFStream held = table.GetVFStream(vf + "/c");
  // The least recently used entry leaves first. Fetching c for held made a the oldest, so reading
  // b drops a, and reading a then drops c: two more reads, 4 to 6.
  EXPECT_EQ(Text(table.GetVFStream(vf + "/b")), b);
  EXPECT_EQ(Text(table.GetVFStream(vf + "/a")), a);
  EXPECT_EQ(reads(), 6u) << "b, then a, had left the cache";
  // The same pointer comes back because held keeps the stream alive. This also puts c into the
  // cache again and pushes b out, which is why b is inflated once more in the loop below.
  EXPECT_EQ(table.GetVFStream(vf + "/c"), held) << "c has left the cache too";
  EXPECT_EQ(reads(), 6u);

  // An entry larger than the whole cache stays, the last such one read, while
  // others come and go: a reader taking it in parts inflates it once.
  for (int round = 0; round < 3; ++round) {
    // Text's argument is released at the end of the statement, so nothing but the table keeps
    // large alive between rounds. It must not displace b and c either, or they would be counted
    // again.
    EXPECT_EQ(Text(table.GetVFStream(vf + "/large")), large);
    EXPECT_EQ(Text(table.GetVFStream(vf + "/b")), b);
    EXPECT_EQ(Text(table.GetVFStream(vf + "/c")), c);
  }
  EXPECT_EQ(reads(), 8u) << "large and b once each";
}

TEST(PackageTable, SolidArchivesAreUnpackedAtTheMount) {
  PackageTable table;
  table.Mount(kFolder, MakeArchive({{"a.txt", "a"}, {"b.txt", "bb"}}, "7zip"), "");
  // Both files count as read before anyone asks for them, and the lookup below adds nothing.
  EXPECT_EQ(table.EntryReads(), 2u);
  EXPECT_EQ(Text(table.GetVFStream(kFolder + std::string("/b.txt"))), "bb");
  EXPECT_EQ(table.EntryReads(), 2u);
}

// A ZIP behind other bytes (a program it was appended to, a self-extractor):
// its offsets count from its own start.
TEST(PackageTable, AZipBehindOtherBytesIsReadFromItsOwnStart) {
  for (const std::size_t prefix : {std::size_t{1}, std::size_t{70000}}) {
    // The stream starts with 0x7F, which matches no signature, so the ZIP reader gets it by
    // fallback. The offsets inside the archive are not adjusted: what it calls offset 0 lies at
    // byte 1 or 70000 of the package.
    Bytes package(prefix, 0x7F);
    const Bytes zip = MakeArchive({{"x.txt", Pattern(5000, 'x')}, {"y.txt", "why"}});
    package.insert(package.end(), zip.begin(), zip.end());
    PackageTable table;
    table.Mount(kFolder, package, "");
    ASSERT_EQ(table.Size(), 2u) << prefix;
    EXPECT_EQ(Text(table.GetVFStream(kFolder + std::string("/x.txt"))), Pattern(5000, 'x'));
    EXPECT_EQ(Text(table.GetVFStream(kFolder + std::string("/y.txt"))), "why");
  }
}

TEST(PackageNames, NormaliseEntryPath) {
  // A missing expected value means the path is refused and gets no entry.
  struct Case {
    const char* raw;
    std::optional<std::string> expected;
  };
  // Each ".." removes the part before it: a/b/../../c loses b, then a, and leaves c. With nothing
  // left to remove, as in a/../../evil, the path is refused rather than cut to "evil". Paths that
  // end up empty are refused too, and "..a" is an ordinary name because only a part that is
  // exactly ".." climbs.
  const std::vector<Case> cases = {
      {"web/index.html", "web/index.html"},
      {"web\\index.html", "web/index.html"},
      {"/etc/passwd", "etc/passwd"},
      {"\\\\server\\share\\x", "server/share/x"},
      {"a/./b//c", "a/b/c"},
      {"a/../b", "b"},
      {"a/b/../../c", "c"},
      {"../evil", std::nullopt},
      {"a/../../evil", std::nullopt},
      {"..\\..\\evil", std::nullopt},
      {"/", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"a/..", std::nullopt},
      {"..a/b..", "..a/b.."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormaliseEntryPath(c.raw), c.expected) << c.raw;
  }
}

TEST(PackageNames, FoldNameCase) {
  EXPECT_EQ(FoldNameCase("/Web/INDEX.html"), "/web/index.html");
  EXPECT_EQ(FoldNameCase("ÉTÉ Ω Д"), "été ω д");
  // Bytes that are not valid UTF-8 pass through unchanged, and folding goes on behind them. 0xC3
  // opens a two-byte sequence, but the A after it cannot continue one, so it is folded by itself.
  // The literal is split because \xC3A would be read as a single escape.
  EXPECT_EQ(FoldNameCase("bad\xFF\xC3"
                         "A"),
            "bad\xFF\xC3"
            "a");
  // Exactly one slash joins folder and path, whether or not the folder ends in one; an empty
  // folder adds none.
  EXPECT_EQ(MakeEntryName("/r/app.pkg", "x"), "/r/app.pkg/x");
  EXPECT_EQ(MakeEntryName("/r/app.pkg/", "x"), "/r/app.pkg/x");
  EXPECT_EQ(MakeEntryName("", "x"), "x");
}

}  // namespace
}  // namespace orvex
