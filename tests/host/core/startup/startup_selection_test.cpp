/*
 * Builds throwaway program folders and runs SelectAndMount on them to see which description
 * start-up picks, what it leaves in the PackageTable and which failure it reports.
 * MakeInstallation writes a PE image, with a package appended if asked, and the resource folder
 * beside it; a test may then add files of its own before the call. The sources are tried in a
 * fixed order: loose preload.json, then app.pkg, then the appended package. The table is passed in
 * by the caller and outlives the call, so its contents afterwards are part of what is checked.
 */
#include "host/core/startup/startup_selection.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include "host/core/startup/resource_folder.h"
#include "tests/host/core/package/test_support.h"
#include "tests/host/core/startup/executable_images.h"

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand because HeapInUse calls it in builds with AddressSanitizer, whose runtime
// supplies the definition.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace orvex {
namespace {

using test::Bytes;
using test::MakeArchive;

// The widths 111, 222 and 333 and the page names differ on purpose: they show which of the three
// descriptions was read.
const char kLoosePreload[] = R"({"MainWindow": {"url": "./web/loose.html", "Width": 111}})";
const char kPackagePreload[] = R"({"MainWindow": {"url": "./web/index.html", "Width": 222}})";
const char kAppendedPreload[] = R"({"MainWindow": {"url": "./web/appended.html", "Width": 333}})";

// WithoutPreload is a readable package that lacks preload.json, and Corrupt is one that cannot be
// read. Start-up treats them differently: the first lets the search go on to the appended package,
// the second ends it with PackageError.
enum class Pkg { None, WithPreload, WithoutPreload, Corrupt };

struct Installation {
  bool loosePreload = false;
  Pkg appPkg = Pkg::None;
  Pkg appended = Pkg::None;
};

// The marker becomes an entry name, so a later lookup in the table tells which package was mounted
// there.
Bytes PackageBytes(Pkg kind, const char* preload, const char* marker) {
  switch (kind) {
    case Pkg::WithPreload:
      return MakeArchive({{"preload.json", preload}, {marker, "m"}});
    case Pkg::WithoutPreload:
      return MakeArchive({{marker, "m"}});
    case Pkg::Corrupt:
      // The text begins with the signature of a ZIP entry, so it looks like a package at first and
      // fails when it is read as one.
      return test::ToBytes("PK\x03\x04 this is not really a package");
    case Pkg::None:
      break;
  }
  return {};
}

// Lays out a program folder: <root>/bin/Orvex (a PE image, maybe with a package
// appended) and <root>/bin/resource/.
std::string MakeInstallation(const test::Sandbox& sandbox, const Installation& setup) {
  const auto program = sandbox / "bin/Orvex";
  // 0x1A00 is the sum of the default PeSizes: headers 0x400, code 0x1000 and initialized data
  // 0x600. The image therefore ends exactly where its header says, and bytes added after it count
  // as an appended package. Changing one of these numbers alone would move that boundary.
  Bytes image = test::MakePeImage({}, 0x1A00);
  const Bytes appended = PackageBytes(setup.appended, kAppendedPreload, "appended.txt");
  image.insert(image.end(), appended.begin(), appended.end());
  test::WriteFile(program, image);
  // Created even when nothing is put in it, so that a missing description is tested separately
  // from a missing folder.
  std::filesystem::create_directories(sandbox / "bin/resource");
  if (setup.loosePreload)
    test::WriteFile(sandbox / "bin/resource/preload.json", test::ToBytes(kLoosePreload));
  if (setup.appPkg != Pkg::None) {
    test::WriteFile(sandbox / "bin/resource/app.pkg",
                    PackageBytes(setup.appPkg, kPackagePreload, "pkg.txt"));
  }
  return program.string();
}

// A start page with a query or a fragment becomes a package URL that keeps
// them; the file part alone names the file.
TEST(StartupSelection, AStartPageKeepsItsQueryAndFragment) {
  struct Case {
    const char* url;
    bool inPackage;
    const char* address;  // after "orvex://app" + the resource folder, or the plain path
  };
  // The second row has a question mark after the hash, where it belongs to the fragment and must
  // not be taken for a query. A lone question mark at the end is kept too. A null address marks a
  // url with neither part, which stays a plain path.
  const std::vector<Case> cases = {
      {"web/index.html?lang=de#/settings", true, "app.pkg/web/index.html?lang=de#/settings"},
      {"web/index.html#/a?b", false, "web/index.html#/a?b"},
      {"web/index.html?", true, "app.pkg/web/index.html?"},
      {"web/plain.html", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    test::Sandbox sandbox;
    const std::string program = MakeInstallation(sandbox, {});
    // The trailing slash stays in the string, so the expected addresses are formed by plain
    // joining.
    const std::string resource = (sandbox / "bin/resource/").string();
    const std::string preload = std::string(R"({"MainWindow": {"url": ")") + c.url + R"("}})";
    if (c.inPackage) {
      // The package has web/index.html but no web/plain.html, yet the plain row must also succeed:
      // a missing start page is no start-up failure.
      test::WriteFile(sandbox / "bin/resource/app.pkg",
                      MakeArchive({{"preload.json", preload}, {"web/index.html", "i"}}));
    } else {
      test::WriteFile(sandbox / "bin/resource/preload.json", test::ToBytes(preload));
    }
    PackageTable table;
    const StartupResult result = SelectAndMount(program, "", table);
    ASSERT_EQ(result.Failure, StartupFailure::None) << result.FailureText;
    if (c.address == nullptr)
      EXPECT_EQ(result.Address, resource + "app.pkg/" + c.url);
    else
      EXPECT_EQ(result.Address, "orvex://app" + resource + c.address);
  }
}

TEST(StartupSelection, LoadModesInTheirOrder) {
  struct Case {
    const char* name;
    Installation setup;
    StartupFailure failure;
    LoadMode mode;
    const char* addressTail;  // after the resource folder
    std::int32_t width;
    const char* tableMarker;  // an entry the table must hold afterwards; null: empty table
  };
  // In the failing rows Mode tells how far the search came: it is AppendedPackage once an appended
  // package was found, and LooseFiles otherwise, even when app.pkg was the one at fault. A package
  // that mounts but lacks preload.json stays in the table, as pkg.txt and appended.txt show. A
  // damaged app.pkg stops the search even though a good package is appended.
  const std::vector<Case> cases = {
      {"loose files",
       {true, Pkg::None, Pkg::None},
       StartupFailure::None,
       LoadMode::LooseFiles,
       "./web/loose.html",
       111,
       "before.txt"},
      {"loose files win over app.pkg",
       {true, Pkg::WithPreload, Pkg::WithPreload},
       StartupFailure::None,
       LoadMode::LooseFiles,
       "./web/loose.html",
       111,
       "before.txt"},
      {"app.pkg",
       {false, Pkg::WithPreload, Pkg::None},
       StartupFailure::None,
       LoadMode::PackageFile,
       "app.pkg/./web/index.html",
       222,
       "pkg.txt"},
      {"app.pkg wins over the appended package",
       {false, Pkg::WithPreload, Pkg::WithPreload},
       StartupFailure::None,
       LoadMode::PackageFile,
       "app.pkg/./web/index.html",
       222,
       "pkg.txt"},
      {"appended package",
       {false, Pkg::None, Pkg::WithPreload},
       StartupFailure::None,
       LoadMode::AppendedPackage,
       "app.pkg/./web/appended.html",
       333,
       "appended.txt"},
      {"appended package replaces app.pkg without preload.json",
       {false, Pkg::WithoutPreload, Pkg::WithPreload},
       StartupFailure::None,
       LoadMode::AppendedPackage,
       "app.pkg/./web/appended.html",
       333,
       "appended.txt"},
      {"app.pkg without preload.json, nothing appended",
       {false, Pkg::WithoutPreload, Pkg::None},
       StartupFailure::PreloadFailed,
       LoadMode::LooseFiles,
       nullptr,
       0,
       "pkg.txt"},
      {"appended package without preload.json",
       {false, Pkg::None, Pkg::WithoutPreload},
       StartupFailure::PreloadFailed,
       LoadMode::AppendedPackage,
       nullptr,
       0,
       "appended.txt"},
      {"nothing at all",
       {false, Pkg::None, Pkg::None},
       StartupFailure::PreloadFailed,
       LoadMode::LooseFiles,
       nullptr,
       0,
       "before.txt"},
      {"damaged app.pkg",
       {false, Pkg::Corrupt, Pkg::WithPreload},
       StartupFailure::PackageError,
       LoadMode::LooseFiles,
       nullptr,
       0,
       nullptr},
      {"damaged appended package",
       {false, Pkg::None, Pkg::Corrupt},
       StartupFailure::PackageError,
       LoadMode::AppendedPackage,
       nullptr,
       0,
       nullptr},
  };
  for (const auto& c : cases) {
    test::Sandbox sandbox;
    const std::string program = MakeInstallation(sandbox, c.setup);
    const std::string resource = (sandbox / "bin/resource/").string();
    PackageTable table;
    // Mounted beforehand under the path that both kinds of package use. If before.txt is still
    // there afterwards, start-up mounted nothing; after a damaged package even this older content
    // must be gone.
    table.Mount(resource + "app.pkg", MakeArchive({{"before.txt", "b"}}), "");

    const StartupResult result = SelectAndMount(program, "", table);
    EXPECT_EQ(result.Failure, c.failure) << c.name << ": " << result.FailureText;
    EXPECT_EQ(result.Mode, c.mode) << c.name;
    // A null tail marks the failing rows, whose address and width are not checked.
    if (c.addressTail != nullptr) {
      EXPECT_EQ(result.Address, resource + c.addressTail) << c.name;
      EXPECT_EQ(result.Config.Width, c.width) << c.name;
      EXPECT_EQ(result.FailureText, "") << c.name;
    }
    if (c.tableMarker != nullptr) {
      // Packages are looked up under app.pkg even when they came from the program file, so page
      // addresses look the same in both cases.
      EXPECT_NE(table.GetVFStream(resource + "app.pkg/" + c.tableMarker), nullptr) << c.name;
      if (std::string(c.tableMarker) == "before.txt") {
        EXPECT_EQ(table.Size(), 1u) << c.name << ": untouched";
      }
    } else {
      EXPECT_EQ(table.Size(), 0u) << c.name;
    }
  }
}

// Bytes the process holds on its heap, large blocks included. Under
// AddressSanitizer its allocator replaces glibc's, whose figures then stay at
// zero, so it is asked instead.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // uordblks leaves out blocks that glibc maps separately, which is how it usually serves very
  // large requests; hblkhd adds them. Without it the 24 MiB file could be missing from the figure.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

TEST(StartupSelection, AnAppendedPackageIsHeldOnlyByTheTableOnceMounted) {
  // Stored, not deflated: the table's files take as much room as the package
  // itself, so a second copy of the package doubles what start-up leaves
  // behind.
  constexpr std::size_t kFileSize = 24u << 20;
  test::Sandbox sandbox;
  const auto program = sandbox / "bin/Orvex";
  {
    // The image and the package die with this block, before the first measurement, so the test's
    // own copies do not count.
    Bytes image = test::MakePeImage({}, 0x1A00);
    const Bytes package = MakeArchive(
        {{"preload.json", kAppendedPreload}, {"web/big.bin", std::string(kFileSize, 'b')}}, "zip",
        "zip:compression=store");
    image.insert(image.end(), package.begin(), package.end());
    test::WriteFile(program, image);
  }
  std::filesystem::create_directories(sandbox / "bin/resource");

  PackageTable table;
  const std::size_t before = HeapInUse();
  const StartupResult result = SelectAndMount(program.string(), "", table);
  // The difference is unsigned. Were the heap to shrink, it would wrap to a huge value and fail
  // the upper bound below.
  const std::size_t held = HeapInUse() - before;
  ASSERT_TRUE(result.Ok()) << result.FailureText;
  ASSERT_EQ(result.Mode, LoadMode::AppendedPackage);
  const auto big = table.GetVFStream((sandbox / "bin/resource/app.pkg/web/big.bin").string());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->size(), kFileSize);
  // The lower bound proves that the measurement sees the file at all. The upper one is 24 + 6 = 30
  // MiB, which leaves room for bookkeeping, while a second copy would bring the total to about 48
  // MiB.
  EXPECT_GE(held, kFileSize);
  EXPECT_LT(held, kFileSize + kFileSize / 4) << "more than the unpacked files stays in memory";
}

TEST(StartupSelection, FailureTexts) {
  {
    test::Sandbox sandbox;
    const std::string program = MakeInstallation(sandbox, {});
    test::WriteFile(sandbox / "bin/resource/preload.json", test::ToBytes("{ broken"));
    PackageTable table;
    const auto result = SelectAndMount(program, "", table);
    EXPECT_EQ(result.Failure, StartupFailure::PreloadFailed);
    // The text is compared in full, the JSON parser's wording included. Column 3 is the b of "{
    // broken", counted from 1.
    EXPECT_EQ(result.FailureText,
              "Load preload.json failed!\n" + (sandbox / "bin/resource/preload.json").string() +
                  ": line 1, column 3: syntax error while parsing object key "
                  "- invalid literal; last read: '{ b'; expected string literal");
  }
  {
    // The program file itself cannot be read while looking for an appended package.
    test::Sandbox sandbox;
    PackageTable table;
    const auto result = SelectAndMount((sandbox / "gone/Orvex").string(), "", table);
    EXPECT_EQ(result.Failure, StartupFailure::PreloadException);
    // rfind with position 0 matches only at the start, so this tests a prefix. The reason after it
    // is not fixed word for word; the next check merely demands that there is one.
    EXPECT_EQ(result.FailureText.rfind("Load preload.json Exception :\r\n", 0), 0u)
        << result.FailureText;
    EXPECT_GT(result.FailureText.size(), std::string("Load preload.json Exception :\r\n").size());
  }
  {
    test::Sandbox sandbox;
    const std::string program = MakeInstallation(sandbox, {false, Pkg::Corrupt, Pkg::None});
    PackageTable table;
    const auto result = SelectAndMount(program, "", table);
    EXPECT_EQ(result.Failure, StartupFailure::PackageError);
    EXPECT_NE(result.FailureText.find("resource/app.pkg"), std::string::npos) << result.FailureText;
  }
}

// A description over the limits of outside JSON ends start-up with a message
// that names the limit, loose or packed (a few kilobytes of package can hold
// megabytes of brackets).
TEST(StartupSelection, DescriptionsOverTheLimitsSayWhichLimit) {
  // With 16 MiB of brackets this text breaks both limits, and the expected message names the size,
  // so size is judged before depth. The nested text is short and 101 levels deep, which leaves
  // depth as its only fault.
  const std::string deep = std::string(R"({"MainWindow": {"url": "u"}, "x": )") +
                           std::string(8u << 20, '[') + std::string(8u << 20, ']') + "}";
  const std::string nested = std::string(R"({"MainWindow": {"url": "u"}, "x": )") +
                             std::string(100, '[') + std::string(100, ']') + "}";
  struct Case {
    const char* name;
    bool packed;
    // A reference avoids copying megabytes into the rows; the strings above must therefore outlive
    // them.
    const std::string& json;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"loose, too large", false, deep, "preload.json is larger than the limit of 1048576 bytes"},
      {"packed, too large", true, deep, "preload.json is larger than the limit of 1048576 bytes"},
      {"loose, too deep", false, nested,
       "preload.json nests arrays and objects deeper than 64 levels"},
      {"packed, too deep", true, nested,
       "preload.json nests arrays and objects deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    test::Sandbox sandbox;
    const std::string program = MakeInstallation(sandbox, {});
    if (c.packed) {
      test::WriteFile(sandbox / "bin/resource/app.pkg", MakeArchive({{"preload.json", c.json}}));
    } else {
      test::WriteFile(sandbox / "bin/resource/preload.json", test::ToBytes(c.json));
    }
    PackageTable table;
    const auto result = SelectAndMount(program, "", table);
    // Limits end in PreloadException, while broken JSON ends in PreloadFailed, and the two put
    // different headings before their reason.
    EXPECT_EQ(result.Failure, StartupFailure::PreloadException) << c.name;
    EXPECT_EQ(result.FailureText, std::string("Load preload.json Exception :\r\n") + c.expected)
        << c.name;
  }
}

TEST(StartupSelection, PasswordReachesThePackage) {
  test::Sandbox sandbox;
  const std::string program = MakeInstallation(sandbox, {});
  test::WriteFile(
      sandbox / "bin/resource/app.pkg",
      MakeArchive({{"preload.json", kPackagePreload}}, "zip", "zip:encryption=aes256", "key"));
  PackageTable table;
  // The same table is used again below. The package mounted here with the right key must not let a
  // later call with a bad password succeed.
  EXPECT_EQ(SelectAndMount(program, "key", table).Failure, StartupFailure::None);
  // Without it, or with a wrong one, the user learns that the password is
  // what failed, not the description.
  for (const std::string password : {"", "wrong"}) {
    const auto result = SelectAndMount(program, password, table);
    EXPECT_EQ(result.Failure, StartupFailure::PackageError) << password;
    EXPECT_EQ(result.FailureText, "The package " + (sandbox / "bin/resource/app.pkg").string() +
                                      " is encrypted and its password is missing or wrong")
        << password;
  }
}

TEST(StartupSelection, WritesTheLoadModeLine) {
  // Set before start-up runs, and in force until the end of the test.
  test::ScopedEnv debug("isDebug", "1");
  test::Sandbox sandbox;
  const std::string program = MakeInstallation(sandbox, {false, Pkg::WithoutPreload, Pkg::None});
  PackageTable table;
  ::testing::internal::CaptureStderr();
  SelectAndMount(program, "", table);
  const std::string output = ::testing::internal::GetCapturedStderr();
  // This setup has no description to load, so start-up fails with mode LooseFiles, as in the table
  // of load modes. The line must be written all the same, with that mode as 0.
  EXPECT_NE(output.find("LoadMode : 0"), std::string::npos) << output;
}

TEST(ResourceFolder, IsTheProgramFolderAndResource) {
  // The program's name is cut off after its last slash. Without a slash the result is relative,
  // and a program in the root folder keeps the leading slash.
  EXPECT_EQ(ResourceFolderOf("/opt/orvex/Orvex"), "/opt/orvex/resource/");
  EXPECT_EQ(ResourceFolderOf("/Orvex"), "/resource/");
  EXPECT_EQ(ResourceFolderOf("Orvex"), "resource/");
  const std::string& folder = ResourceFolder();
  EXPECT_EQ(folder.substr(folder.size() - 10), "/resource/");
  // Comparing addresses shows that both calls return the same string object, so holding on to the
  // reference is fine.
  EXPECT_EQ(&folder, &ResourceFolder()) << "computed once";
}

}  // namespace
}  // namespace orvex
