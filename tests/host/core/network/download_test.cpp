// Downloads through libcurl against the loopback server of the test tree:
// the backup rules, the length rules and downloads at the same time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "host/core/network/do_download.h"
#include "tests/host/http/loopback_http_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace orvex::network {
namespace {

namespace fs = std::filesystem;
using orvex::testing::LoopbackHttpServer;
using orvex::testing::PatternBytes;
using orvex::testing::Sandbox;

using orvex::testing::ReadFileBytes;
using orvex::testing::WriteFileBytes;
bool Exists(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

// A stall must end as a failure without waiting a minute.
DownloadSettings QuickSettings() {
  DownloadSettings s;
  s.ConnectSeconds = 5;
  s.LowSpeedSeconds = 2;
  return s;
}

TEST(Download, OutcomesAndWhatIsLeftAtTheTarget) {
  Sandbox box;
  LoopbackHttpServer server(box.Root());
  const std::string earlier = "the earlier file\n";
  struct Case {
    const char* address;
    bool earlierFile;
    bool ok;
    size_t bytes;  // the pattern's length after success
  } cases[] = {
      {"/bytes/100000", false, true, 100000},
      {"/bytes/5000", true, true, 5000},
      {"/bytes/0", true, true, 0},
      {"/redirect/redirect/bytes/3000", false, true, 3000},
      {"/no-length/7000", true, true, 7000},
      {"/no-head/4000", false, true, 4000},
      {"/ignore-range/4000", false, true, 4000},
      {"/slow/20000", true, true, 20000},
      {"/status/404", true, false, 0},
      {"/status/404", false, false, 0},
      {"/status/500", true, false, 0},
      {"/redirect/status/404", true, false, 0},
      {"/cut/100000", true, false, 0},
      {"/cut/100000", false, false, 0},
      {"/wrong-length/1000", true, false, 0},
      {"/wrong-length/1000", false, false, 0},
      {"/stall/100000", true, false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path target = box / ("out" + std::to_string(++n) + "/sub/file.bin");
    if (c.earlierFile) WriteFileBytes(target, earlier);
    const bool ok = DoDownloadFile(server.Url(c.address), target.string(), QuickSettings());
    EXPECT_EQ(ok, c.ok) << c.address;
    EXPECT_FALSE(Exists(target.string() + "~")) << c.address;
    if (c.ok) {
      EXPECT_EQ(ReadFileBytes(target), PatternBytes(c.bytes)) << c.address;
    } else if (c.earlierFile) {
      EXPECT_EQ(ReadFileBytes(target), earlier) << c.address;
    } else {
      EXPECT_FALSE(Exists(target)) << c.address;
    }
    // Only the target itself (or nothing) is left in the folder.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(target.parent_path())) ++entries;
    EXPECT_EQ(entries, c.ok || c.earlierFile ? 1u : 0u) << c.address;
  }
}

// A "~" file found at the start is what an interrupted download kept: the
// good copy. Whatever stands at the target then is that download's partial
// file, and a second failure must not put it in the good copy's place.
TEST(Download, ABackupFoundAtTheStartIsTheCopyToKeep) {
  Sandbox box;
  LoopbackHttpServer server(box.Root());
  const std::string good = "the good copy\n", partial = "half a";
  struct Case {
    const char* address;
    bool partialTarget;
    bool ok;
  } cases[] = {
      {"/status/404", true, false}, {"/cut/100000", true, false}, {"/status/404", false, false},
      {"/bytes/3000", true, true},  {"/bytes/3000", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path target = box / ("kept" + std::to_string(++n) + "/file.bin");
    WriteFileBytes(target.string() + "~", good);
    if (c.partialTarget) WriteFileBytes(target, partial);
    EXPECT_EQ(DoDownloadFile(server.Url(c.address), target.string(), QuickSettings()), c.ok) << n;
    EXPECT_EQ(ReadFileBytes(target), c.ok ? PatternBytes(3000) : good) << n;
    EXPECT_FALSE(Exists(target.string() + "~")) << n;
  }
}

// The new file has the earlier file's permission bits, so a private file
// stays private; without an earlier file the umask decides as usual.
TEST(Download, KeepsTheEarlierFilesMode) {
  Sandbox box;
  LoopbackHttpServer server(box.Root());
  const mode_t oldMask = ::umask(022);
  for (const mode_t mode : {0600, 0640, 0755}) {
    const fs::path target = box / ("mode" + std::to_string(mode));
    WriteFileBytes(target, "earlier");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(DoDownloadFile(server.Url("/bytes/100"), target.string()));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    // A backup left by an interrupted download gives its mode too.
    const fs::path again = box / ("again" + std::to_string(mode));
    WriteFileBytes(again.string() + "~", "earlier");
    ASSERT_EQ(::chmod((again.string() + "~").c_str(), mode), 0);
    ASSERT_TRUE(DoDownloadFile(server.Url("/bytes/100"), again.string()));
    ASSERT_EQ(::stat(again.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
  }
  ASSERT_TRUE(DoDownloadFile(server.Url("/bytes/100"), (box / "fresh").string()));
  struct stat st {};
  ASSERT_EQ(::stat((box / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ::umask(oldMask);
}

// Every download has a size limit and a time limit: an endless body, a body
// announced larger than the limit, or a transfer that goes on too long is a
// failure that leaves the earlier file, never a full disk answered true.
TEST(Download, ASizeLimitAndATimeLimitBoundEveryDownload) {
  Sandbox box;
  LoopbackHttpServer server(box.Root());
  DownloadSettings small = QuickSettings();
  small.MaxBytes = 1 << 20;
  DownloadSettings brief = QuickSettings();
  brief.TotalSeconds = 1;
  struct Case {
    const char* address;
    const DownloadSettings* settings;
    bool ok;
  } cases[] = {
      {"/endless", &small, false},
      {"/bytes/2000000", &small, false},      // announced too large: no GET
      {"/no-length/2000000", &small, false},  // found too large on the way
      {"/bytes/1048576", &small, true},       // exactly the limit
      {"/trickle", &brief, false},            // steady, but without end
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path target = box / ("bounded" + std::to_string(++n));
    WriteFileBytes(target, "earlier");
    EXPECT_EQ(DoDownloadFile(server.Url(c.address), target.string(), *c.settings), c.ok)
        << c.address;
    EXPECT_TRUE(ReadFileBytes(target) == (c.ok ? PatternBytes(1 << 20) : "earlier")) << c.address;
  }
  EXPECT_EQ(server.Requests().find("GET /bytes/2000000"), std::string::npos);
}

// The limits are settings of the environment, read at each download.
TEST(Download, TheLimitsComeFromTheEnvironment) {
  {
    testing::ScopedEnv size("ORVEX_DOWNLOAD_LIMIT_MB", nullptr);
    testing::ScopedEnv time("ORVEX_DOWNLOAD_TIME_LIMIT_S", nullptr);
    const DownloadSettings s = DownloadSettingsFromEnvironment();
    EXPECT_EQ(s.MaxBytes, int64_t{4096} << 20);
    EXPECT_EQ(s.TotalSeconds, 3600);
  }
  {
    testing::ScopedEnv size("ORVEX_DOWNLOAD_LIMIT_MB", "3");
    testing::ScopedEnv time("ORVEX_DOWNLOAD_TIME_LIMIT_S", "90");
    const DownloadSettings s = DownloadSettingsFromEnvironment();
    EXPECT_EQ(s.MaxBytes, int64_t{3} << 20);
    EXPECT_EQ(s.TotalSeconds, 90);
  }
  for (const char* bad : {"0", "-5", "ten", "12x", "99999999999999999999"}) {
    testing::ScopedEnv size("ORVEX_DOWNLOAD_LIMIT_MB", bad);
    testing::ScopedEnv time("ORVEX_DOWNLOAD_TIME_LIMIT_S", bad);
    const DownloadSettings s = DownloadSettingsFromEnvironment();
    EXPECT_EQ(s.MaxBytes, int64_t{4096} << 20) << bad;
    EXPECT_EQ(s.TotalSeconds, 3600) << bad;
  }
}

TEST(Download, AsksHeadThenTheExactRange) {
  Sandbox box;
  LoopbackHttpServer server(box.Root());
  ASSERT_TRUE(DoDownloadFile(server.Url("/bytes/5000"), (box / "a.bin").string()));
  ASSERT_TRUE(DoDownloadFile(server.Url("/no-length/10"), (box / "b.bin").string()));
  EXPECT_EQ(server.Requests(),
            "HEAD /bytes/5000 -\n"
            "GET /bytes/5000 bytes=0-4999\n"
            "HEAD /no-length/10 -\n"
            "GET /no-length/10 -\n");
}

TEST(Download, FailuresBeforeTheTransferLeaveEverythingAsItWas) {
  Sandbox box;
  WriteFileBytes(box / "keep.bin", "keep");
  // Nobody listens on the port the server had (it is gone), and a file
  // stands where a folder would have to be made.
  std::string deadAddress;
  fs::create_directories(box / "server");
  {
    LoopbackHttpServer server(box / "server");
    deadAddress = server.Url("/bytes/10");
  }
  EXPECT_FALSE(DoDownloadFile(deadAddress, (box / "keep.bin").string(), QuickSettings()));
  EXPECT_EQ(ReadFileBytes(box / "keep.bin"), "keep");
  EXPECT_FALSE(DoDownloadFile(deadAddress, (box / "keep.bin/below").string(), QuickSettings()));
  EXPECT_FALSE(DoDownloadFile("file:///etc/passwd", (box / "keep.bin").string(), QuickSettings()));
  EXPECT_EQ(ReadFileBytes(box / "keep.bin"), "keep");
  EXPECT_FALSE(Exists(box / "keep.bin~"));
}

TEST(Download, GoesThroughTheProxyTheEnvironmentNames) {
  Sandbox box;
  LoopbackHttpServer proxy(box.Root());
  testing::ScopedEnv viaProxy("http_proxy", proxy.Url("").c_str());
  testing::ScopedEnv noBypass("no_proxy", nullptr);
  ASSERT_TRUE(DoDownloadFile("http://proxied.invalid/bytes/100", (box / "a.bin").string()));
  EXPECT_EQ(ReadFileBytes(box / "a.bin"), PatternBytes(100));
  EXPECT_EQ(proxy.Requests(),
            "HEAD http://proxied.invalid/bytes/100 -\n"
            "GET http://proxied.invalid/bytes/100 bytes=0-99\n");
}

TEST(Download, CertificatesAreChecked) {
  Sandbox box;
  // A certificate for 127.0.0.1 that no authority signed.
  const std::string cert = (box / "cert.pem").string(), key = (box / "key.pem").string();
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  LoopbackHttpServer server(box.Root(), {}, cert, key);
  WriteFileBytes(box / "keep.bin", "keep");
  EXPECT_FALSE(DoDownloadFile(server.Url("/bytes/100"), (box / "keep.bin").string()));
  EXPECT_EQ(ReadFileBytes(box / "keep.bin"), "keep");
  EXPECT_TRUE(server.Requests().empty());  // refused in the handshake
  // The server itself answers a client that trusts its certificate, so the
  // refusal above was the certificate check.
  const std::string trusted =
      "curl -sf --cacert " + cert + " -o /dev/null " + server.Url("/bytes/100");
  EXPECT_EQ(std::system(trusted.c_str()), 0);
}

TEST(Download, ManyAtOnceAndTheSameTargetNeverLosesTheEarlierFile) {
  Sandbox box;
  LoopbackHttpServer server(box.Root());
  // Eight to eight targets, all at once.
  std::vector<std::thread> threads;
  std::vector<char> results(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      results[i] =
          DoDownloadFile(server.Url("/slow/50000"), (box / ("many/" + std::to_string(i))).string());
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(results[i]) << i;
    EXPECT_EQ(ReadFileBytes(box / ("many/" + std::to_string(i))), PatternBytes(50000)) << i;
  }
  // Eight failing downloads to one target: each waits for the one before,
  // and the earlier file is there at the end.
  const fs::path target = box / "same/file.bin";
  WriteFileBytes(target, "earlier");
  threads.clear();
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      DoDownloadFile(server.Url(i % 2 ? "/cut/200000" : "/status/404"), target.string());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ReadFileBytes(target), "earlier");
  EXPECT_FALSE(Exists(target.string() + "~"));
}

}  // namespace
}  // namespace orvex::network
