// The real orvex-pack program, run as a developer runs it.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/core/package/package_table.h"
#include "host/core/startup/appended_package.h"
#include "host/core/startup/preload_config.h"
#include "host/core/startup/startup_selection.h"
#include "tests/host/core/package/test_support.h"
#include "tests/support/child_process.h"

namespace orvex {
namespace {

using test::Bytes;
using testing::RunProgram;

// The tool's path. CheckAppendOnto also reads it as a file, since the tool serves as one of the
// executables that get a package appended.
const std::string kPack = ORVEX_PACK_EXE;

// The names mix upper and lower case, a non-ASCII name, nested folders and a link, so that one
// listing shows both the sort order and what gets packed.
void MakeSourceTree(const test::Sandbox& sandbox) {
  // Created out of order on purpose.
  test::WriteFile(sandbox / "src/b.txt", test::ToBytes("bee"));
  test::WriteFile(sandbox / "src/a/z.txt", test::ToBytes("zed"));
  test::WriteFile(sandbox / "src/A.txt", test::ToBytes("upper"));
  // The listing must give the full length, 50000, and reading from the mounted package must return
  // all of it.
  test::WriteFile(sandbox / "src/a/b.txt", test::ToBytes(std::string(50000, 'b')));
  test::WriteFile(sandbox / "src/été.txt", test::ToBytes("summer"));
  // A file without content still gets a line, with size 0.
  test::WriteFile(sandbox / "src/empty", {});
  test::WriteFile(sandbox / "src/skip/me.txt", test::ToBytes("skipped"));
  // A folder with no files in it gets no line in the expected listing.
  std::filesystem::create_directories(sandbox / "src/empty-folder");
  // The link is packed as the file it points to: its listed size is 3, the length of "bee", not 5,
  // the length of the target name.
  std::filesystem::create_symlink("b.txt", sandbox / "src/link.txt");
}

// Walks the ZIP headers in memory with libarchive and collects the modification times in archive
// order. Anything but ARCHIVE_OK ends the walk, be it the end of the archive or an error, so the
// result holds the times read up to there.
std::vector<long long> EntryTimes(const Bytes& zip) {
  std::vector<long long> times;
  // The deleter type is spelled out because archive_read_free returns an int. The reader works on
  // the bytes of `zip` in place, so they must outlive it.
  std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(a.get());
  archive_read_open_memory(a.get(), zip.data(), zip.size());
  // The entry belongs to the reader, which reuses it for the next header, so it is not freed here.
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK)
    times.push_back(archive_entry_mtime(entry));
  return times;
}

// Packs the same tree twice, with a file's time and the time zone changed in between, and demands
// identical bytes. The first package is then listed, mounted and checked for its entry times.
TEST(OrvexPack, BuildIsSortedAndReproducible) {
  test::Sandbox sandbox;
  MakeSourceTree(sandbox);
  const std::string src = (sandbox / "src").string();
  const std::string first = (sandbox / "first.pkg").string();
  const std::string second = (sandbox / "second.pkg").string();

  ASSERT_EQ(RunProgram({kPack, "build", "--exclude", "skip/me.txt", src, first}).exitCode, 0);
  // Only the time of b.txt changes, not its content, so a package that recorded file times would
  // differ.
  std::filesystem::last_write_time(sandbox / "src/b.txt",
                                   std::filesystem::file_time_type::clock::now());
  {
    // ZIP's basic time field is a local time without a zone, so a zone that leaked into the
    // conversion would change the bytes. The guard puts TZ back at the closing brace.
    test::ScopedEnv zone("TZ", "Asia/Tokyo");
    ASSERT_EQ(RunProgram({kPack, "build", "--exclude", "skip/me.txt", src, second}).exitCode, 0);
  }
  EXPECT_EQ(test::ReadFile(first), test::ReadFile(second));

  const auto listed = RunProgram({kPack, "list", first});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // The order is that of the bytes: "A" sorts before "a", and "é", whose UTF-8 form starts above
  // the ASCII range, comes last. skip/me.txt is missing because --exclude named it.
  EXPECT_EQ(listed.out,
            "5  A.txt\n50000  a/b.txt\n3  a/z.txt\n3  b.txt\n0  empty\n3  link.txt\n6  été.txt\n");

  PackageTable table;
  table.Mount("/v", test::ReadFile(first), "");
  EXPECT_EQ(test::Text(table.GetVFStream("/v/a/b.txt")), std::string(50000, 'b'));
  // Lookup ignores case beyond ASCII too: the capital form finds été.txt.
  EXPECT_EQ(test::Text(table.GetVFStream("/v/ÉTÉ.TXT")), "summer");

  // One fixed time for all entries, whatever times the files have on disk.
  for (long long t : EntryTimes(test::ReadFile(first))) EXPECT_EQ(t, 946684800);
  // The variable replaces the fixed time. The guard lasts to the end of the test, so the build
  // below runs under it.
  test::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
  ASSERT_EQ(RunProgram({kPack, "build", src, second}).exitCode, 0);
  for (long long t : EntryTimes(test::ReadFile(second))) EXPECT_EQ(t, 1700000000);
}

// The output lies inside the folder being packed. The second round matters most, as app.pkg then
// already exists when the folder is read, yet the listing must still hold preload.json alone.
TEST(OrvexPack, PackageInsideItsOwnFolderDoesNotPackItself) {
  test::Sandbox sandbox;
  test::WriteFile(sandbox / "app/preload.json", test::ToBytes("{}"));
  const std::string out = (sandbox / "app/app.pkg").string();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(RunProgram({kPack, "build", (sandbox / "app").string(), out}).exitCode, 0);
  }
  EXPECT_EQ(RunProgram({kPack, "list", out}).out, "2  preload.json\n");
}

// The ELF rule on a real executable, with a package appended by the tool.
void CheckAppendOnto(const std::string& executable, const test::Sandbox& sandbox) {
  // The helper runs for different executables, so a failure has to say which one it was.
  SCOPED_TRACE(executable);
  const Bytes original = test::ReadFile(executable);
  // The size sums below count on the package starting at the end of the ELF image, which must
  // therefore be the end of the file.
  ASSERT_EQ(ElfImageEnd(original), original.size()) << "the build leaves nothing after the image";

  // These two texts are 57 and 15 bytes long, the sizes that the listing of the finished copy must
  // show.
  test::WriteFile(sandbox / "pkg/preload.json",
                  test::ToBytes(R"({"MainWindow": {"url": "./web/index.html", "Width": 500}})"));
  test::WriteFile(sandbox / "pkg/web/index.html", test::ToBytes("<p>appended</p>"));
  const std::string package = (sandbox / "app.pkg").string();
  ASSERT_EQ(RunProgram({kPack, "build", (sandbox / "pkg").string(), package}).exitCode, 0);
  const Bytes packageBytes = test::ReadFile(package);

  const std::string copy = (sandbox / "bin/Orvex").string();
  std::filesystem::create_directories(sandbox / "bin");
  const auto appended = RunProgram({kPack, "append", executable, package, copy});
  ASSERT_EQ(appended.exitCode, 0) << appended.err;
  struct stat source {
  }, made{};
  ASSERT_EQ(stat(executable.c_str(), &source), 0);
  ASSERT_EQ(stat(copy.c_str(), &made), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so the copy
  // stays as executable as its source.
  EXPECT_EQ(made.st_mode & 07777, source.st_mode & 07777);
  EXPECT_EQ(static_cast<std::size_t>(made.st_size), original.size() + packageBytes.size());

  const auto found = FindAppendedPackage(copy);
  // This must stop the helper before the next line dereferences a null result.
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, packageBytes);

  // Appending again replaces the package instead of stacking a second one.
  const auto again = RunProgram({kPack, "append", copy, package, copy});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // Replacing is no error: the exit code stays 0 and the notice goes to standard error.
  EXPECT_NE(again.err.find("replaced"), std::string::npos);
  // Input and output are the same file here. A stacked package would make it larger by another
  // packageBytes.size().
  EXPECT_EQ(test::ReadFile(copy).size(), original.size() + packageBytes.size());
  // Given an executable, list reads the package appended to it.
  EXPECT_EQ(RunProgram({kPack, "list", copy}).out, "57  preload.json\n15  web/index.html\n");

  // With no resource folder beside it, start-up finds the appended package.
  PackageTable table;
  // Runs start-up selection inside the test process; the copy itself is not started.
  const StartupResult result = SelectAndMount(copy, "", table);
  EXPECT_EQ(result.Failure, StartupFailure::None) << result.FailureText;
  EXPECT_EQ(result.Mode, LoadMode::AppendedPackage);
  // The address is formed as if a resource folder stood beside the executable, and the "./" of the
  // configured url is kept. The lookup below uses the plain path.
  EXPECT_EQ(result.Address, (sandbox / "bin/resource/app.pkg/./web/index.html").string());
  // The width can only come from the preload.json inside the appended package.
  EXPECT_EQ(result.Config.Width, 500);
  EXPECT_EQ(
      test::Text(table.GetVFStream((sandbox / "bin/resource/app.pkg/web/index.html").string())),
      "<p>appended</p>");
}

// The sandbox belongs to the test and not to the helper, so bin/Orvex is still there to be run
// afterwards.
TEST(OrvexPack, AppendsToTheRealToolAndTheCopyStillRuns) {
  test::Sandbox sandbox;
  CheckAppendOnto(kPack, sandbox);
  const auto help = RunProgram({(sandbox / "bin/Orvex").string(), "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: orvex-pack"), std::string::npos);
}

#ifdef ORVEX_HOST_EXE
// Compiled only if the build names a host executable. The host is read and copied but not started.
TEST(OrvexPack, AppendsToTheHost) {
  test::Sandbox sandbox;
  CheckAppendOnto(ORVEX_HOST_EXE, sandbox);
}
#endif

// A web project as it stands on an author's disk: a repository, installed
// modules, secrets, the kit's typings, source maps, and an ignore file.
TEST(OrvexPack, BuildLeavesOutWhatOnlyTheAuthorsToolsReadAndWhatTheIgnoreFileNames) {
  test::Sandbox sandbox;
  const auto src = sandbox / "site";
  const std::vector<std::string> files = {".git/HEAD",
                                          ".git/objects/ab/cdef",
                                          ".env",
                                          ".orvexignore",
                                          "node_modules/react/index.js",
                                          "web/node_modules/x.js",
                                          "orvex.d.ts",
                                          "types/extra.d.ts",
                                          "jsconfig.json",
                                          "tsconfig.json",
                                          "index.html",
                                          "assets/app.js",
                                          "assets/app.js.map",
                                          "assets/vendor.js",
                                          "drafts/todo.txt",
                                          "web/drafts/kept.txt",
                                          "docs/a.md",
                                          "docs/b.md",
                                          "notes.md",
                                          "web/.well-known/keep.txt",
                                          "preload.json"};
  // One byte per file, so the listing shows size 1 for all but preload.json. The ignore file and
  // preload.json get their real content next.
  for (const auto& file : files) test::WriteFile(src / file, test::ToBytes("x"));
  test::WriteFile(src / ".orvexignore",
                  test::ToBytes("# the author's own\n*.map\n/drafts/\ndocs/**\n\n!docs/b.md\n"));
  test::WriteFile(src / "preload.json",
                  test::ToBytes(R"({"AppId": "com.example.Site", "Debug": true,)"
                                R"( "MainWindow": {"url": "./index.html"}})"));
  const std::string out = (sandbox / "site.pkg").string();
  // --exclude may be repeated and takes wildcards: "assets/v*" drops vendor.js and leaves app.js.
  const auto built = RunProgram(
      {kPack, "build", "--exclude", "notes.md", "--exclude", "assets/v*", src.string(), out});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  const std::string listed = RunProgram({kPack, "list", out}).out;
  // preload.json is rewritten (below), so its size is its own.
  EXPECT_EQ(listed.rfind("1  assets/app.js\n1  docs/b.md\n1  index.html\n", 0), 0u) << listed;
  EXPECT_TRUE(listed.ends_with("  preload.json\n1  web/drafts/kept.txt\n")) << listed;
  // Three lines at the start and two at the end make five, so no other file can have slipped in
  // between.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 5) << listed;
  EXPECT_NE(built.err.find("left out .env .git/ .orvexignore assets/app.js.map assets/vendor.js "
                           "docs/a.md drafts/ jsconfig.json node_modules/ notes.md "
                           "orvex.d.ts tsconfig.json types/extra.d.ts web/.well-known/ "
                           "web/node_modules/"),
            std::string::npos)
      << built.err;

  // The package never offers end users the inspector unless asked, and says so.
  PackageTable table;
  table.Mount("/v", test::ReadFile(out), "");
  const auto config = ParsePreloadConfig(test::Text(table.GetVFStream("/v/preload.json")));
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->Debug);
  // Rewriting Debug must leave the other settings as they were.
  EXPECT_EQ(config->AppId, "com.example.Site");
  EXPECT_NE(built.err.find("\"Debug\" is false in the package"), std::string::npos) << built.err;

  // --debug keeps it; --all packs everything but what --exclude names.
  const auto debug = RunProgram({kPack, "build", "--debug", "--all", "--exclude", ".git/",
                                 "--exclude", "node_modules", src.string(), out});
  ASSERT_EQ(debug.exitCode, 0) << debug.err;
  // The whole of standard error is compared, so there is no notice about Debug and none about the
  // ignore file's patterns. "node_modules" without a slash matches at both depths.
  EXPECT_EQ(debug.err, "orvex-pack: left out .git/ node_modules/ web/node_modules/\n");
  // Mounting at /v again must make the new package answer there, or the checks below would see the
  // rewritten preload.json.
  table.Mount("/v", test::ReadFile(out), "");
  EXPECT_EQ(test::Text(table.GetVFStream("/v/preload.json")),
            test::Text(std::make_shared<const Bytes>(test::ReadFile(src / "preload.json"))));
  // --all lifts the built-in exclusions: both files were left out of the first package.
  EXPECT_NE(table.GetVFStream("/v/.env"), nullptr);
  EXPECT_NE(table.GetVFStream("/v/orvex.d.ts"), nullptr);
}

// Runs a table of bad command lines. Exit code 2 means the command line itself was wrong and comes
// with the usage text; 1 means a well-formed command could not be carried out.
TEST(OrvexPack, UsageErrors) {
  test::Sandbox sandbox;
  test::WriteFile(sandbox / "text.txt", test::ToBytes("not an executable"));
  test::WriteFile(sandbox / "folder/x", test::ToBytes("x"));
  const std::string text = (sandbox / "text.txt").string();
  const std::string missing = (sandbox / "missing").string();
  const std::string out = (sandbox / "out").string();
  // A package cut short: whatever the reader says, the message names it.
  const std::string cut = (sandbox / "cut.pkg").string();
  {
    // Stored without compression, the archive exceeds 100000 bytes, so 60000 cuts it inside the
    // second file and loses the directory at its end. Compressed, such repeated letters would take
    // far less than 60000 bytes.
    const Bytes whole =
        test::MakeArchive({{"a.txt", std::string(50000, 'a')}, {"b.txt", std::string(50000, 'b')}},
                          "zip", "zip:compression=store");
    test::WriteFile(cut, Bytes(whole.begin(), whole.begin() + 60000));
  }
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // The row for the cut package leaves the start of the message open and insists only on the part
  // with the path. The last row relies on the tool carrying no package of its own.
  const std::vector<Case> cases = {
      {{}, 2, "no command given"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
      {{"build", "only-one"}, 2, "build needs DIR and OUT"},
      {{"build", "--exclude"}, 2, "--exclude needs a path"},
      {{"build", "--frobnicate", "a", "b"}, 2, "unknown option --frobnicate"},
      {{"list"}, 2, "list needs PKG"},
      {{"append", "a", "b"}, 2, "append needs EXE, PKG and OUT"},
      {{"init"}, 2, "init needs DIR"},
      {{"init", text}, 1, "exists and is not a folder"},
      {{"build", missing, out}, 1, "is not a folder"},
      {{"list", missing}, 1, "is not a file"},
      {{"list", text}, 1, "Cannot open package " + text + " as ZIP: "},
      {{"list", cut}, 1, " package " + cut + " as ZIP: "},
      {{"append", text, text, out}, 1, "neither an ELF nor a PE executable"},
      {{"append", kPack, missing, out}, 1, "Cannot open"},
      {{"list", kPack}, 1, "no package appended"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kPack};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = RunProgram(argv);
    // Labels a failure by command and argument count, as in "append ... (4)".
    const std::string what =
        c.args.empty() ? "(none)" : c.args[0] + " ... (" + std::to_string(c.args.size()) + ")";
    EXPECT_EQ(result.exitCode, c.exitCode) << what;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << what << ": " << result.err;
    if (c.exitCode == 2) {
      EXPECT_NE(result.err.find("usage: orvex-pack"), std::string::npos) << what;
    }
  }
  // Three rows name this path as their output, and all three must fail before it appears.
  EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written on failure";
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

// The starter is the kit's, byte for byte, and a second init into the same
// folder writes nothing rather than overwrite an author's work.
TEST(OrvexPack, InitWritesTheKitsStarterAndNeverOverwrites) {
  test::Sandbox sandbox;
  // Neither "new" nor "app" is created beforehand, so init has to make both.
  const auto folder = sandbox / "new/app";
  const auto first = RunProgram({kPack, "init", folder.string()});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::filesystem::path kit = std::filesystem::path(ORVEX_SOURCE_DIR) / "kit";
  // The typings come from the kit folder itself, the other files from its starter folder.
  const std::vector<std::pair<std::string, std::filesystem::path>> files = {
      {"preload.json", kit / "starter/preload.json"},
      {"index.html", kit / "starter/index.html"},
      {"app.js", kit / "starter/app.js"},
      {"jsconfig.json", kit / "starter/jsconfig.json"},
      {"orvex.d.ts", kit / "orvex.d.ts"}};
  for (const auto& [name, source] : files)
    EXPECT_EQ(test::ReadFile(folder / name), test::ReadFile(source)) << name;

  test::WriteFile(folder / "index.html", test::ToBytes("my work"));
  // With one file edited and another gone, a tool that merely skipped existing files would bring
  // app.js back. Init has to refuse as a whole.
  std::filesystem::remove(folder / "app.js");
  const auto second = RunProgram({kPack, "init", folder.string()});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("already exists; nothing was written"), std::string::npos)
      << second.err;
  EXPECT_EQ(test::ReadFile(folder / "index.html"), test::ToBytes("my work"));
  EXPECT_FALSE(std::filesystem::exists(folder / "app.js"));
}

}  // namespace
}  // namespace orvex
