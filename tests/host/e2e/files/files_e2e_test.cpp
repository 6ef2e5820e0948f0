// IO and NET end to end: a page in the bridge test host calls the real
// operations on real files, downloads from a loopback HTTP server, and
// reports what it got with SYS("TestReport").
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "harness.h"
#include "page_reports.h"
#include "tests/host/http/loopback_http_server.h"
#include "tests/support/sandbox.h"

namespace orvex::e2e {
namespace {

using orvex::testing::LoopbackHttpServer;
using orvex::testing::PatternBytes;

// The fixture only guards against a missing display. Each test makes its own sandbox, so files of
// one test cannot be met by another.
class FilesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// The environment that turns the host's traces on, for tests that read them from its error output.
const std::map<std::string, std::string> kDebugOn = {{"isDebug", "1"}};

using orvex::testing::ReadFileBytes;
using orvex::testing::WriteFileBytes;
// A path as a script string literal (sandbox paths need no escaping).
std::string Q(const fs::path& p) { return "\"" + p.string() + "\""; }

// Each call's answer as JSON, one report per call; strings with a mark show
// it as "U+FEFF".
std::string CallsPage(const std::vector<std::string>& calls) {
  // The calls run one after another in a single handler, so their reports arrive in the order of
  // the list and can be matched by position. A call that threw would end the handler, and the
  // reports after it would not come.
  std::string script = R"(
function shown(v) {
  return typeof v === "string" ? v.replace(/\uFEFF/g, "U+FEFF") : v;
}
window.addEventListener("load", () => {
)";
  for (const std::string& call : calls) script += "  report([shown(" + call + ")]);\n";
  script += "});";
  return script;
}

TEST_F(FilesE2E, IoOperationsOnRealFiles) {
  Sandbox box("files-io");
  const fs::path d = box.Root() / "data";
  WriteFileBytes(d / "src.txt", "source é");
  WriteFileBytes(d / "existing.txt", "existing");
  // Begins with the three bytes of the UTF-8 byte order mark. The "IO" reading keeps the mark,
  // which the page makes visible as U+FEFF.
  WriteFileBytes(d / "marked.txt", "\xEF\xBB\xBFhi");
  WriteFileBytes(d / "empty.json", "");
  WriteFileBytes(d / "blank.json", " \r\n\t ");
  WriteFileBytes(d / "braces.json", "{}");
  WriteFileBytes(d / "array.json", "[1,2]");
  WriteFileBytes(d / "mark.json", "\xEF\xBB\xBF{\"a\":1}");
  WriteFileBytes(d / "object.json", "{ \"b\": 1, \"a\": [2, \"é\"] }");
  WriteFileBytes(d / "keep.json", "{\"keep\":true}");
  // -1E+999 is beyond what a double can hold, so reading it back gives null; the -1 beside it
  // shows that the rest of the object survives.
  WriteFileBytes(d / "huge.json", "{\"n\": -1E+999, \"m\": -1}");
  WriteFileBytes(d / "outside/precious.txt", "precious");
  WriteFileBytes(d / "tree/sub/f.txt", "x");
  // The tree that is deleted below holds a link to a folder outside it. Deleting has to remove the
  // link itself; following it would take precious.txt along.
  fs::create_directory_symlink(d / "outside", d / "tree/sub/link");
  // The cases run in this order and some depend on it: the copy at copies/x/y.txt is made by an
  // early case and deleted by a late one.
  struct Case {
    std::string call;
    std::string answer;  // JSON of [answer]
  } cases[] = {
      {"IO(\"FileExists\", " + Q(d / "src.txt") + ")", "[true]"},
      {"IO(\"fileexists\", " + Q(d) + ")", "[false]"},
      {"IO(\"ReadFile\", " + Q(d / "src.txt") + ")", R"(["source é"])"},
      {"IO(\"ReadFile\", " + Q(d / "marked.txt") + ")", R"(["U+FEFFhi"])"},
      {"IO(\"ReadFile\", " + Q(d / "missing.txt") + ")", R"([""])"},
      {"IO(\"WriteFile\", " + Q(d / "new/a/b.txt") + ", \"é\\u{1F600}\")", "[true]"},
      {"IO(\"CopyFile\", " + Q(d / "src.txt") + ", " + Q(d / "copies/x/y.txt") + ", false)",
       "[true]"},
      {"IO(\"CopyFile\", " + Q(d / "src.txt") + ", " + Q(d / "existing.txt") + ", true)",
       "[false]"},
      {"IO(\"CopyFile\", " + Q(d / "missing.txt") + ", " + Q(d / "c2.txt") + ", false)", "[false]"},
      {"IO(\"ReadJsonFile\", " + Q(d / "missing.json") + ")", R"(["{}"])"},
      {"IO(\"ReadJsonFile\", " + Q(d / "empty.json") + ")", R"(["{}"])"},
      {"IO(\"ReadJsonFile\", " + Q(d / "blank.json") + ")", R"(["{}"])"},
      {"IO(\"ReadJsonFile\", " + Q(d / "braces.json") + ")", R"(["{}"])"},
      {"IO(\"ReadJsonFile\", " + Q(d / "array.json") + ")", "[null]"},
      {"IO(\"ReadJsonFile\", " + Q(d / "mark.json") + ")", R"(["{}"])"},
      {"IO(\"ReadJsonFile\", " + Q(d / "object.json") + ")", R"(["{\"b\":1,\"a\":[2,\"é\"]}"])"},
      {"IO(\"WriteJsonFile\", " + Q(d / "keep.json") + ", \"{not json\")", "[false]"},
      {"IO(\"WriteJsonFile\", " + Q(d / "j/arr.json") + ", '[1, {\"z\":0, \"y\":1}]')", "[true]"},
      {"IO(\"WriteJsonFile\", " + Q(d / "big.json") + ", '{\"n\": 1e400, \"m\": 1}')", "[true]"},
      {"IO(\"ReadJsonFile\", " + Q(d / "huge.json") + ")", R"(["{\"n\":null,\"m\":-1}"])"},
      {"IO(\"DeleteDirectory\", " + Q(d / "tree") + ")", "[true]"},
      {"IO(\"DeleteDirectory\", " + Q(d / "never") + ")", "[true]"},
      {"IO(\"CreateDirectory\", " + Q(d / "made/a/b") + ")", "[true]"},
      {"IO(\"CreateDirectory\", " + Q(d / "src.txt") + ")", "[false]"},
      {"IO(\"WriteObjectFile\", 7, \"text\", {a: 1})", "[null]"},
      {"IO(\"DeleteFile\", " + Q(d / "copies/x/y.txt") + ")", "[true]"},
      {"IO(\"NoSuchOperation\")", "[null]"},
  };
  std::vector<std::string> calls;
  for (const Case& c : cases) calls.push_back(c.call);
  auto host = OpenReportingPage(box, "io.html", CallsPage(calls), kDebugOn);
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.answer) << c.call;
  // The page wrote U+1F600, which a script holds as two surrogates. In the file it has to be the
  // one four-byte sequence F0 9F 98 80, not two halves of three bytes each.
  EXPECT_EQ(ReadFileBytes(d / "new/a/b.txt"), "é\xF0\x9F\x98\x80");
  // The last argument of "CopyFile" was true, which refuses an existing target. The error code 17
  // in the trace below is EEXIST, "file exists", on Linux.
  EXPECT_EQ(ReadFileBytes(d / "existing.txt"), "existing");
  // Invalid JSON is turned down without touching the file, so the earlier content is still whole.
  EXPECT_EQ(ReadFileBytes(d / "keep.json"), "{\"keep\":true}");
  // The blanks are gone, but "z" still comes before "y": the text is written compactly and its
  // keys are not sorted.
  EXPECT_EQ(ReadFileBytes(d / "j/arr.json"), R"([1,{"z":0,"y":1}])");
  // As with reading, a number too large for a double, here 1e400, becomes null and the write still
  // succeeds.
  EXPECT_EQ(ReadFileBytes(d / "big.json"), R"({"n":null,"m":1})");
  EXPECT_FALSE(fs::exists(d / "tree"));
  EXPECT_EQ(ReadFileBytes(d / "outside/precious.txt"), "precious");
  EXPECT_TRUE(fs::is_directory(d / "made/a/b"));
  EXPECT_FALSE(fs::exists(d / "copies/x/y.txt"));
  // The traces name what happened.
  EXPECT_TRUE(host->StderrContains("JSCALL_IO.CopyFile resturn: False,errorcode:17"));
  EXPECT_TRUE(host->StderrContains("Error!Not found " + (d / "missing.txt").string()));
  EXPECT_TRUE(host->StderrContains("Error!WriteJsonFile.Invalid Json Data."));
  EXPECT_TRUE(host->StderrContains("Error!JSCALL_IO,Exception:"));
  // These come from the "WriteObjectFile" call. The operation's name is parameter 0, so 7 and
  // "text" are 1 and 2, traced with their values, and the object is 3, traced by its type alone.
  EXPECT_TRUE(host->StderrContains("JSTYPE_NUMBER:7"));
  EXPECT_TRUE(host->StderrContains("JSTYPE_STRING:text"));
  EXPECT_TRUE(host->StderrContains("Params[3] type : 3"));
}

TEST_F(FilesE2E, NetFileOperationsUseTheirOwnEncodings) {
  Sandbox box("files-net");
  const fs::path d = box.Root() / "data";
  // The length is given because the text holds zero bytes, at which a plain literal would end. The
  // literal is in two pieces because a hexadecimal escape takes in every hex digit after it, and
  // the A would become part of the escape.
  WriteFileBytes(d / "le.txt", std::string("\xFF\xFE"
                                           "A\0\xE9\0",
                                           6));
  // The same two letters with the high byte first. This one needs no split, since an octal escape
  // such as the one before the A ends at the first character that is not an octal digit.
  WriteFileBytes(d / "be.txt", std::string("\xFE\xFF\0A\0\xE9", 6));
  WriteFileBytes(d / "u8.txt", "\xEF\xBB\xBFhé");
  WriteFileBytes(d / "src.txt", "src");
  WriteFileBytes(d / "dst.txt", "dst");
  // Several answers differ from those of "IO" for the same operation: a mark selects the encoding
  // and is dropped, a missing file reads as null and not as an empty text, and neither writing nor
  // copying makes missing folders. The second delete of c.txt finds nothing and answers false.
  struct Case {
    std::string call;
    std::string answer;
  } cases[] = {
      {"NET(\"ReadFile\", " + Q(d / "le.txt") + ")", R"(["Aé"])"},
      {"NET(\"ReadFile\", " + Q(d / "be.txt") + ")", R"(["Aé"])"},
      {"NET(\"ReadFile\", " + Q(d / "u8.txt") + ")", R"(["hé"])"},
      {"NET(\"ReadFile\", " + Q(d / "missing.txt") + ")", "[null]"},
      {"NET(\"WriteFile\", " + Q(d / "no/folder.txt") + ", \"x\")", "[false]"},
      {"NET(\"WriteFile\", " + Q(d / "w.txt") + ", \"é\")", "[true]"},
      {"NET(\"CopyFile\", " + Q(d / "src.txt") + ", " + Q(d / "dst.txt") + ", true)", "[false]"},
      {"NET(\"CopyFile\", " + Q(d / "src.txt") + ", " + Q(d / "none/c.txt") + ", false)",
       "[false]"},
      {"NET(\"CopyFile\", " + Q(d / "src.txt") + ", " + Q(d / "c.txt") + ", false)", "[true]"},
      {"NET(\"DeleteFile\", " + Q(d / "c.txt") + ")", "[true]"},
      {"NET(\"DeleteFile\", " + Q(d / "c.txt") + ")", "[false]"},
  };
  std::vector<std::string> calls;
  for (const Case& c : cases) calls.push_back(c.call);
  auto host = OpenReportingPage(box, "net.html", CallsPage(calls));
  for (const Case& c : cases) EXPECT_EQ(ReadReport(*host), c.answer) << c.call;
  EXPECT_EQ(ReadFileBytes(d / "w.txt"), "é");
  EXPECT_EQ(ReadFileBytes(d / "dst.txt"), "dst");
  // The refused write must not have left its folder behind.
  EXPECT_FALSE(fs::exists(d / "no"));
}

// A FIFO (the file chooser lists them) or a device named as a file reads as
// a missing file: every call returns at once, where an open would wait for a
// writer with every window of the program. A second window keeps ticking.
TEST_F(FilesE2E, AFifoOrADeviceReadsAsAMissingFileAndNothingWaits) {
  Sandbox box("files-fifo");
  const fs::path d = box.Root() / "data";
  WriteFileBytes(d / "src.txt", "src");
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  const std::string fifo = Q(d / "fifo");
  // Each operation gives what it gives for a missing file: an empty text or "{}" from "IO", null
  // from "NET", false from a copy, and a size of 0 by 0 for an image. The FIFO is tried both as
  // source and as target.
  struct Case {
    std::string call;
    std::string answer;
  } cases[] = {
      {"IO(\"ReadFile\", " + fifo + ")", R"([""])"},
      {"IO(\"ReadJsonFile\", " + fifo + ")", R"(["{}"])"},
      {"IO(\"CopyFile\", " + fifo + ", " + Q(d / "c1.txt") + ", false)", "[false]"},
      {"IO(\"CopyFile\", " + Q(d / "src.txt") + ", " + fifo + ", false)", "[false]"},
      {"NET(\"ReadFile\", " + fifo + ")", "[null]"},
      {"NET(\"CopyFile\", " + fifo + ", " + Q(d / "c2.txt") + ", false)", "[false]"},
      {"NET(\"CopyFile\", " + Q(d / "src.txt") + ", " + fifo + ", false)", "[false]"},
      {"SYS(\"GetImageInfo\", " + fifo + ")", R"([{"Width":0,"Height":0}])"},
      {"NET(\"ReadFile\", \"/dev/zero\")", "[null]"},
      {"IO(\"ReadFile\", \"/dev/zero\")", R"([""])"},
      {"SYS(\"GetImageInfo\", \"/dev/zero\")", R"([{"Width":0,"Height":0}])"},
  };
  // The second window sends its ticks into the same stream of reports that the first one uses, so
  // the readers below have to sort them out.
  box.WriteFile("ticker.html", R"(<!doctype html><script>
let n = 0;
setInterval(() => SYS("TestReport", "tick " + (++n)), 100);
</script>)");
  // Not built with CallsPage, because the second window has to be opened first. The calls then
  // wait 500 ms, so that it is already ticking when they begin.
  std::string script = R"(
function shown(v) { return v; }
window.addEventListener("load", () => {
  SYS("TestOpen", location.href.replace("fifo.html", "ticker.html"));
  setTimeout(() => {
)";
  for (const Case& c : cases) script += "    report([shown(" + c.call + ")]);\n";
  script += "    report(\"done\");\n  }, 500);\n});";
  auto host = OpenReportingPage(box, "fifo.html", script);
  for (const Case& c : cases) {
    // Ticks are skipped until an answer comes. The two cannot be confused, since each answer is
    // JSON and begins with a bracket.
    std::string got = ReadReport(*host);
    while (got.rfind("tick ", 0) == 0) got = ReadReport(*host);
    EXPECT_EQ(got, c.answer) << c.call << host->Stderr();
  }
  std::string last = ReadReport(*host);
  while (last.rfind("tick ", 0) == 0) last = ReadReport(*host);
  EXPECT_EQ(last, "done");
  // The other window still answers afterwards.
  std::string tick = ReadReport(*host);
  EXPECT_EQ(tick.rfind("tick ", 0), 0u) << tick;
  EXPECT_TRUE(host->Running());
  EXPECT_FALSE(fs::exists(d / "c1.txt"));
  EXPECT_FALSE(fs::exists(d / "c2.txt"));
  // A copy onto the FIFO must not have replaced it with an ordinary file.
  EXPECT_EQ(fs::status(d / "fifo").type(), fs::file_type::fifo);
}

TEST_F(FilesE2E, DownloadsKeepTheEarlierFileUntilTheNewOneHasArrived) {
  Sandbox box("files-download");
  LoopbackHttpServer server(box.Root());
  const fs::path d = box.Root() / "data";
  WriteFileBytes(d / "failing.bin", "earlier A");
  WriteFileBytes(d / "replaced.bin", "earlier B");
  WriteFileBytes(d / "async-failing.bin", "earlier C");
  // The nine values are four downloads that wait, two asynchronous ones that are refused, two that
  // are accepted, and the number of callbacks so far. The callback list is reported once two have
  // arrived, one for each accepted download.
  auto host = OpenReportingPage(box, "download.html",
                                R"(
const done = [];
function onDone(d) {
  done.push(JSON.stringify(d));
  if (done.length === 2) report("callbacks " + done.join(" "));
}
window.addEventListener("load", () => {
  report([NET("Download", ")" + server.Url("/bytes/70000") +
                                    R"(", )" + Q(d / "new/folders/a.bin") + R"(),
          NET("Download", ")" + server.Url("/status/404") +
                                    R"(", )" + Q(d / "failing.bin") + R"(),
          NET("Download", ")" + server.Url("/cut/100000") +
                                    R"(", )" + Q(d / "failing.bin") + R"(),
          NET("Download", ")" + server.Url("/bytes/3000") +
                                    R"(", )" + Q(d / "replaced.bin") + R"(),
          NET("AsyncDownload", ")" + server.Url("/bytes/10") +
                                    R"(", "", "onDone"),
          NET("AsyncDownload", "", )" +
                                    Q(d / "x.bin") + R"(, "onDone"),
          NET("AsyncDownload", ")" + server.Url("/slow/9000") +
                                    R"(", )" + Q(d / "async/b.bin") + R"(, "onDone"),
          NET("AsyncDownload", ")" + server.Url("/status/404") +
                                    R"(", )" + Q(d / "async-failing.bin") + R"(, "onDone"),
          done.length]);
});
)");
  // True for the full bodies; false for the 404, the cut body, the empty target and the empty
  // address. The accepted asynchronous calls answer null. The last 0 shows that no callback ran
  // inside the handler.
  EXPECT_EQ(ReadReport(*host), "[true,false,false,true,false,false,null,null,0]") << host->Stderr();
  // One of these downloads succeeded and the other got a 404, yet both callbacks are given an
  // empty text. The outcome can only be told from the files.
  EXPECT_EQ(ReadReport(*host), R"(callbacks "" "")") << host->Stderr();
  EXPECT_EQ(ReadFileBytes(d / "new/folders/a.bin"), PatternBytes(70000));
  // This file was the target of two failures, the 404 and the body cut short, and has to outlast
  // both.
  EXPECT_EQ(ReadFileBytes(d / "failing.bin"), "earlier A");
  EXPECT_EQ(ReadFileBytes(d / "replaced.bin"), PatternBytes(3000));
  EXPECT_EQ(ReadFileBytes(d / "async/b.bin"), PatternBytes(9000));
  EXPECT_EQ(ReadFileBytes(d / "async-failing.bin"), "earlier C");
  // No name ending in "~" may be left in the data folder, whether the download went well or
  // failed.
  for (const auto& e : fs::recursive_directory_iterator(d))
    EXPECT_NE(e.path().string().back(), '~') << e.path();
  EXPECT_FALSE(fs::exists(d / "x.bin"));
}

// The download limits are settings of the host's environment: an endless
// body stops at the size limit and a body without end in time at the time
// limit, both answering false with the earlier file back in place.
TEST_F(FilesE2E, DownloadsStopAtTheirSizeAndTimeLimits) {
  Sandbox box("files-limits");
  LoopbackHttpServer server(box.Root());
  const fs::path d = box.Root() / "data";
  WriteFileBytes(d / "endless.bin", "earlier");
  WriteFileBytes(d / "trickle.bin", "earlier");
  // Both limits are set low to keep the test short. The three downloads run one after another in
  // the page, so the small one at the end also shows that the host still downloads after stopping
  // two.
  auto host = OpenReportingPage(
      box, "limits.html",
      R"(
window.addEventListener("load", () => {
  report([NET("Download", ")" +
          server.Url("/endless") + R"(", )" + Q(d / "endless.bin") + R"(),
          NET("Download", ")" +
          server.Url("/trickle") + R"(", )" + Q(d / "trickle.bin") + R"(),
          NET("Download", ")" +
          server.Url("/bytes/1000") + R"(", )" + Q(d / "small.bin") + R"()]);
});
)",
      {{"isDebug", "1"}, {"ORVEX_DOWNLOAD_LIMIT_MB", "1"}, {"ORVEX_DOWNLOAD_TIME_LIMIT_S", "2"}});
  EXPECT_EQ(ReadReport(*host), "[false,false,true]") << host->Stderr();
  EXPECT_EQ(ReadFileBytes(d / "endless.bin"), "earlier");
  EXPECT_EQ(ReadFileBytes(d / "trickle.bin"), "earlier");
  EXPECT_EQ(ReadFileBytes(d / "small.bin"), PatternBytes(1000));
  // The setting is in megabytes of 1024 * 1024 bytes, so 1 becomes 1048576 in the trace.
  EXPECT_TRUE(host->StderrContains("is larger than the download limit of 1048576 bytes"));
  EXPECT_TRUE(host->StderrContains("the download took longer than its limit of 2 s"));
}

// Hundreds of downloads at once wait their turn for a few workers instead
// of a thread and descriptors each: under a descriptor limit of 1,024 the
// host still starts programs and opens windows while they are pending, and
// every download completes once the server lets them through.
TEST_F(FilesE2E, HundredsOfAsyncDownloadsWaitTheirTurnAndTheHostGoesOn) {
  Sandbox box("files-many");
  LoopbackHttpServer server(box.Root());
  const fs::path d = box.Root() / "data";
  // The target folder is made in advance, so the downloads have only their files to create.
  fs::create_directories(d);
  box.WriteFile("second.html", "<title>second</title><p>second");
  // Chosen against the descriptor limit below: with a socket and a file open for each download,
  // 480 at once would need 960 of the 1,024.
  const int kDownloads = 480;
  // The page is written by hand, with the report helpers in front, because the host is not started
  // by OpenReportingPage here but through another program.
  box.WriteFile("many.html", std::string(kReportPrelude) + R"(<script>
let done = 0;
function onDone() { if (++done === )" +
                                 std::to_string(kDownloads) +
                                 R"() report("callbacks " + done); }
window.addEventListener("load", () => {
  for (let i = 0; i < )" + std::to_string(kDownloads) +
                                 R"(; ++i)
    NET("AsyncDownload", ")" + server.Url("/gate/3000") +
                                 R"(", )" + Q(d) +
                                 R"( + "/f" + i, "onDone");
  report([SYS("StartRun", "sh -c 'exit 7'", "", false, ""),
          SYS("TestOpen", location.href.replace("many.html", "second.html")) > 0]);
});
</script>)");
  // Both the soft and the hard limit are set, so the host cannot raise its own again. prlimit then
  // becomes the host, which makes this child the host process itself.
  Child host({"/usr/bin/prlimit", "--nofile=1024:1024", "--", ORVEX_BRIDGE_TESTHOST_EXE,
              "file://" + (box.Root() / "many.html").string()});
  // Read before the gate opens, so the downloads are still pending. The 7 is the exit code of the
  // started shell, and true means that the second window got a handle.
  EXPECT_EQ(ReadReport(host), "[7,true]") << host.Stderr();
  // The server holds the bodies back until this file appears in its folder; writing it any earlier
  // would let downloads finish before the host was tested under load.
  box.WriteFile("gate-open", "");
  EXPECT_EQ(ReadReport(host, std::chrono::seconds(120)), "callbacks " + std::to_string(kDownloads))
      << host.Stderr();
  // Compared inside ASSERT_TRUE so that a failure names the number of the file and does not print
  // 3,000 bytes; the loop ends at the first file that is wrong.
  for (int i = 0; i < kDownloads; ++i)
    ASSERT_TRUE(ReadFileBytes(d / ("f" + std::to_string(i))) == PatternBytes(3000)) << i;
  EXPECT_TRUE(host.Running());
}

}  // namespace
}  // namespace orvex::e2e
