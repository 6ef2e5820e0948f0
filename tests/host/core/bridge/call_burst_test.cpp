// A page calling in a loop is answered without the host going back to its
// main loop between calls, and a burst that never ends still gives the main
// loop its turn. Both ends run over a real socketpair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "host/core/bridge/host_connection.h"
#include "host/wire/client_connection.h"

namespace orvex::bridge {
namespace {

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";
constexpr uint64_t kPage = 7;

Value AnswerNull(HostConnection&, const CallRequest&) { return Value::Null(); }

bool CallOnce(ClientConnection& client) {
  auto call = client.BeginCall(kPage, CallKind::Function, "Tick", 0);
  ValueView reply;
  return client.FinishCall(call, reply) && reply.kind == ValueKind::Null;
}

struct Sockets {
  Sockets() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  ~Sockets() { close(fds[1]); }  // fds[0] belongs to the client connection
  int fds[2];
};

TEST(BridgeCallBurst, CallsInQuickSuccessionAreAnsweredInOneWakeUp) {
  constexpr int kCalls = 500;
  Sockets s;
  std::thread page([fd = s.fds[0]] {
    ClientConnection client(fd, nullptr);
    ASSERT_TRUE(client.SendHello(kToken));
    for (int i = 0; i < kCalls; ++i) ASSERT_TRUE(CallOnce(client));
  });  // the client closes its end when done

  HostConnection host(s.fds[1], kToken, AnswerNull);
  // A spin far longer than any gap between two calls: the only way out is
  // the end of the connection.
  const HostConnection::BurstLimits limits{std::chrono::seconds(20), std::chrono::seconds(60)};
  int wakeUps = 0;
  bool open = true;
  while (open && WaitReadable(s.fds[1], 10000)) {
    ++wakeUps;
    open = host.OnReadableFollowingCalls(limits);
  }
  page.join();
  EXPECT_FALSE(open);
  EXPECT_EQ(host.CallsAnswered(), static_cast<uint64_t>(kCalls));
  // The hello may come on its own wake-up; every call after the first of
  // the burst is answered without one.
  EXPECT_LE(wakeUps, 2);
}

TEST(BridgeCallBurst, AnEndlessBurstGivesTheMainLoopItsTurn) {
  Sockets s;
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread page([fd = s.fds[0], &stop, &made] {
    ClientConnection client(fd, nullptr);
    if (!client.SendHello(kToken)) return;
    while (!stop && CallOnce(client)) ++made;
  });

  HostConnection host(s.fds[1], kToken, AnswerNull);
  const HostConnection::BurstLimits limits{std::chrono::seconds(20), std::chrono::milliseconds(20)};
  // Each return is a turn for the main loop while the page still calls.
  int turns = 0;
  while (turns < 3 && WaitReadable(s.fds[1], 10000)) {
    ASSERT_TRUE(host.OnReadableFollowingCalls(limits));
    if (host.CallsAnswered() > 0) ++turns;
  }
  const uint64_t answeredBeforeStop = host.CallsAnswered();
  stop = true;
  // Let the page's last call finish, then end the connection.
  while (WaitReadable(s.fds[1], 100) && host.OnReadable()) {
  }
  shutdown(s.fds[1], SHUT_RDWR);
  page.join();
  EXPECT_EQ(turns, 3);
  EXPECT_GT(answeredBeforeStop, 1u);
}

}  // namespace
}  // namespace orvex::bridge
