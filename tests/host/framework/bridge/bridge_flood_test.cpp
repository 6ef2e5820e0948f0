// The bridge server on its real socket against clients that never show the
// token: they are closed after a short while and only a few may wait at
// once; running out of descriptors neither spins the main loop nor stops the
// server for good; a real client is served throughout. And what a killed
// host left behind in the runtime folder is cleared at the next start.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "host/core/bridge/members.h"
#include "host/framework/bridge/bridge_server.h"
#include "host/wire/client_connection.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int ConnectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Never blocks on a full backlog: such a client is simply not made.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The host closed its end (what the client reads is the end of the stream).
bool ClosedByHost(int fd) {
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Runs the main loop for `span`; answers how many sources it dispatched.
int RunLoopFor(std::chrono::milliseconds span) {
  int dispatched = 0;
  const auto until = Clock::now() + span;
  while (Clock::now() < until)
    if (g_main_context_iteration(nullptr, FALSE))
      ++dispatched;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return dispatched;
}

// A well-behaved client calls Echo as page 1 from a thread while the main
// loop serves; answers the reply text.
std::string EchoFromClient() {
  std::promise<std::string> answered;
  auto answer = answered.get_future();
  std::thread client([&] {
    BridgeServer& server = BridgeServer::Instance();
    std::string text = "no answer";
    const int fd = bridge::ClientConnection::ConnectUnix(server.SocketPath());
    if (fd >= 0) {
      bridge::ClientConnection connection(fd, nullptr);
      const bridge::CallerFrameView frame{1, true, "orvex://app/index.html"};
      auto call = connection.BeginCall(1, bridge::CallKind::Function, "Echo", 0, frame);
      bridge::ValueView reply;
      if (connection.SendHello(server.Token()) && connection.FinishCall(call, reply))
        text = std::string(reply.text);
    }
    answered.set_value(text);
  });
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         Clock::now() < until)
    g_main_context_iteration(nullptr, FALSE);
  client.join();
  return answer.get();
}

class BridgeFloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& members = bridge::BridgeMembers::Instance();
    members.Clear();
    members.DefineFunction("Echo", 0,
                           [](bridge::CallContext&) { return bridge::Value::String("ran"); });
    std::string error;
    ASSERT_TRUE(BridgeServer::Instance().Start(&error)) << error;
    BridgeServer::Instance().SetPageLookup([](uint64_t, BridgeServer::CallerPage& out) {
      out.window = 7;
      out.mainFrameUri = "orvex://app/index.html";
      return true;
    });
  }
  void TearDown() override {
    for (int fd : clients_) close(fd);
    BridgeServer::Instance().Stop();
    bridge::BridgeMembers::Instance().Clear();
  }
  std::vector<int> clients_;
};

TEST_F(BridgeFloodTest, ConnectionsWithoutTheTokenAreCappedAndClosedSoon) {
  const std::string path = BridgeServer::Instance().SocketPath();
  for (int i = 0; i < 300; ++i) {
    const int fd = ConnectTo(path);
    if (fd >= 0) clients_.push_back(fd);
    if (i % 16 == 0) RunLoopFor(std::chrono::milliseconds(2));
  }
  RunLoopFor(std::chrono::milliseconds(200));
  size_t open = 0;
  for (int fd : clients_) open += ClosedByHost(fd) ? 0 : 1;
  // Those beyond the cap were closed (or never taken) at once; kept ones are
  // all the host holds.
  EXPECT_GE(clients_.size(), 200u);
  EXPECT_LE(open, 64u + 128u) << "kept (or left in the backlog)";
  // A real web process is still served meanwhile.
  EXPECT_EQ(EchoFromClient(), "ran");
  // None of them gets more than a short while to show the token.
  bool allClosed = false;
  const auto until = Clock::now() + std::chrono::seconds(15);
  while (!allClosed && Clock::now() < until) {
    RunLoopFor(std::chrono::milliseconds(100));
    allClosed = true;
    for (int fd : clients_) allClosed = allClosed && ClosedByHost(fd);
  }
  EXPECT_TRUE(allClosed);
}

TEST_F(BridgeFloodTest, RunningOutOfDescriptorsNeitherSpinsNorStopsTheServer) {
  const std::string path = BridgeServer::Instance().SocketPath();
  // One connection lives and ends before descriptors run out: the server
  // works beforehand, and the sanitizers' runtime, which opens descriptors
  // of its own for some checks, has met the connection's code already.
  EXPECT_EQ(EchoFromClient(), "ran");
  RunLoopFor(std::chrono::milliseconds(100));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // Room for the clients but not for the host to accept them all.
  int highest = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  constexpr int kClients = 40;
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(highest) + 1 + kClients + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  for (int i = 0; i < kClients; ++i) {
    const int fd = ConnectTo(path);
    if (fd >= 0) clients_.push_back(fd);
  }
  ASSERT_GE(clients_.size(), static_cast<size_t>(kClients - 4));
  RunLoopFor(std::chrono::milliseconds(100));
  // Out of descriptors the listener stays readable: a server that tries
  // again at once dispatches without pause.
  EXPECT_LT(RunLoopFor(std::chrono::milliseconds(1000)), 200) << "the accept loop spins";
  // As the silent ones are closed, descriptors come free and the rest are
  // taken in (and closed in turn).
  bool allClosed = false;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (!allClosed && Clock::now() < until) {
    RunLoopFor(std::chrono::milliseconds(100));
    allClosed = true;
    for (int fd : clients_) allClosed = allClosed && ClosedByHost(fd);
  }
  EXPECT_TRUE(allClosed);
  for (int fd : clients_) close(fd);
  clients_.clear();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  RunLoopFor(std::chrono::milliseconds(1500));  // the back-off ends
  EXPECT_EQ(EchoFromClient(), "ran");
}

// A listening (or dead) socket in a folder named like ours.
int BindIn(const fs::path& folder, bool keepListening) {
  fs::create_directories(folder);
  chmod(folder.c_str(), 0700);
  const std::string path = (folder / "bridge.sock").string();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(listen(fd, 4), 0);
  if (keepListening) return fd;
  close(fd);  // the socket file stays, nobody listens: a killed host's
  return -1;
}

TEST(BridgeStaleFolders, StartClearsFoldersOfKilledHostsOnly) {
  BridgeServer& server = BridgeServer::Instance();
  server.Stop();
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const fs::path base = fs::path(server.SocketPath()).parent_path().parent_path();
  server.Stop();

  const std::string tag = std::to_string(getpid());
  const fs::path dead = base / ("orvex-bridge-dead" + tag);
  const fs::path live = base / ("orvex-bridge-live" + tag);
  const fs::path elsewhere = base / ("other-" + tag);
  const fs::path link = base / ("orvex-bridge-link" + tag);
  const fs::path notOurs = base / ("elsewhere-bridge-" + tag);
  BindIn(dead, false);
  const int listening = BindIn(live, true);
  BindIn(elsewhere, false);
  fs::create_directory_symlink(elsewhere, link);
  BindIn(notOurs, false);

  ASSERT_TRUE(server.Start(&error)) << error;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live / "bridge.sock"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(elsewhere / "bridge.sock")) << "followed a link";
  EXPECT_TRUE(fs::exists(notOurs / "bridge.sock"));
  EXPECT_TRUE(fs::exists(server.SocketPath()));
  server.Stop();

  close(listening);
  std::error_code ec;
  for (const auto& p : {dead, live, elsewhere, link, notOurs}) fs::remove_all(p, ec);
}

// GLib names the runtime folder once per process, so this case sets it
// before anything asks (ctest runs each case in a process of its own).
TEST(BridgeRuntimeFolder, ARuntimeFolderTooDeepForASocketFallsBackToTheTemporaryOne) {
  const testing::Sandbox sandbox;
  const fs::path deep = sandbox.Root() / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  chmod(deep.c_str(), 0700);
  const testing::ScopedEnv runtime("XDG_RUNTIME_DIR", deep.string());
  BridgeServer& server = BridgeServer::Instance();
  server.Stop();
  std::string error;
  EXPECT_TRUE(server.Start(&error)) << error;
  EXPECT_EQ(fs::path(server.SocketPath()).parent_path().parent_path(), fs::temp_directory_path());
  server.Stop();
}

}  // namespace
}  // namespace orvex
