// Both ends of a bridge connection over a real socketpair, the host end on its
// own thread as the main loop would drive it: the token check, calls and
// replies, and scripts run in a page while its call is still open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "host/core/bridge/host_connection.h"
#include "host/wire/client_connection.h"
#include "tests/host/wire/bounded_run.h"

namespace orvex::bridge {
namespace {

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";
constexpr uint64_t kPage = 1;
constexpr uint64_t kOtherPage = 2;

// The host end: reads and answers until the connection is over, then closes
// its socket so the extension end sees the end too.
class HostThread {
 public:
  HostThread(int fd, HostConnection::CallHandler handler) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this, fd, handler] {
      HostConnection connection(fd, kToken, handler);
      while (WaitReadable(fd, 10000) && connection.OnReadable()) {
      }
      authenticated_ = connection.Authenticated();
      close(fd);
    });
  }
  ~HostThread() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool Authenticated() {
    Join();
    return authenticated_;
  }

 private:
  std::thread thread_;
  std::atomic<bool> authenticated_{false};
};

struct Pair {
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  int fds[2];
};

// Makes one call with string arguments; returns the reply as text ("<broken>"
// when the connection failed).
std::string CallWith(ClientConnection& client, uint64_t page, std::string_view name,
                     std::initializer_list<std::string_view> args) {
  auto call = client.BeginCall(page, CallKind::Function, name, static_cast<uint16_t>(args.size()));
  for (auto a : args) PutValue(*call.out, ValueView{ValueKind::String, 0, false, a});
  ValueView reply;
  if (!client.FinishCall(call, reply)) return "<broken>";
  switch (reply.kind) {
    case ValueKind::Null:
      return "<null>";
    case ValueKind::Number:
      return std::to_string(static_cast<int>(reply.number));
    default:
      return std::string(reply.text);
  }
}

Value Echo(const CallRequest& r) {
  return r.args.empty() ? Value::Null() : Value::String(std::string(r.args[0].text));
}

TEST(BridgeConnection, HelloWithWrongTokenOrVersionIsDropped) {
  struct Case {
    const char* label;
    std::function<void(int fd)> greet;
  } cases[] = {
      {"wrong token",
       [](int fd) {
         std::string out;
         AppendHello(out, kProtocolVersion, 1, "0123456789abcdef0123456789abcdeX");
         WriteAll(fd, out);
       }},
      {"short token",
       [](int fd) {
         std::string out;
         AppendHello(out, kProtocolVersion, 1, "0123");
         WriteAll(fd, out);
       }},
      {"other version",
       [](int fd) {
         std::string out;
         AppendHello(out, kProtocolVersion + 1, 1, kToken);
         WriteAll(fd, out);
       }},
      {"call before hello", [](int) {}},
      {"huge first frame", [](int fd) { WriteAll(fd, std::string("\xff\xff\x00\x00\x01", 5)); }},
  };
  for (const auto& c : cases) {
    Pair p;
    int calls = 0;
    HostThread host(p.fds[1], [&](HostConnection&, const CallRequest&) {
      ++calls;
      return Value::Int(1);
    });
    ClientConnection client(p.fds[0], nullptr);
    c.greet(p.fds[0]);
    EXPECT_EQ(CallWith(client, kPage, "SYS", {"UnknownOp"}), "<broken>") << c.label;
    EXPECT_FALSE(host.Authenticated()) << c.label;
    EXPECT_EQ(calls, 0) << c.label;
  }
}

TEST(BridgeConnection, CallsAreAnsweredInOrder) {
  Pair p;
  std::vector<std::string> seen;
  HostThread host(p.fds[1], [&](HostConnection&, const CallRequest& r) {
    seen.push_back(std::string(r.name) + "/" + std::to_string(r.args.size()));
    return r.name == "Count" ? Value::Int(static_cast<int32_t>(seen.size())) : Echo(r);
  });
  {
    ClientConnection client(p.fds[0], nullptr);
    ASSERT_TRUE(client.SendHello(kToken));
    EXPECT_EQ(CallWith(client, kPage, "Echo", {"hello"}), "hello");
    const std::string big(300000, 'b');  // several reads on both sides
    EXPECT_EQ(CallWith(client, kPage, "Echo", {big}), big);
    EXPECT_EQ(CallWith(client, kPage, "Count", {}), "3");
  }
  EXPECT_TRUE(host.Authenticated());
  EXPECT_EQ(seen, (std::vector<std::string>{"Echo/1", "Echo/1", "Count/0"}));
}

TEST(BridgeConnection, AFrameLongerThanTheLimitIsNotSentAndTheConnectionGoesOn) {
  // Just over the limit once the frame's own fields are counted. Sent, any
  // of these would make the receiving end take the other for broken.
  const std::string huge(kMaxFrameLength, 'h');
  Pair p;
  std::vector<std::string> seen;
  HostThread host(p.fds[1], [&](HostConnection& h, const CallRequest& r) {
    seen.push_back(std::string(r.name));
    if (r.name == "BigAnswer") return Value::String(huge);
    if (r.name == "BigScript") return Value::Int(h.RunScript(r.page, huge) ? 1 : 0);
    return Echo(r);
  });
  int scripts = 0;
  {
    ClientConnection client(p.fds[0], [&](uint64_t, std::string_view) { ++scripts; });
    ASSERT_TRUE(client.SendHello(kToken));
    EXPECT_EQ(CallWith(client, kPage, "Echo", {huge}), "<null>");  // an argument
    EXPECT_FALSE(client.Broken());
    EXPECT_EQ(CallWith(client, kPage, "BigAnswer", {}), "<null>");
    EXPECT_EQ(CallWith(client, kPage, "BigScript", {}), "0");
    EXPECT_EQ(CallWith(client, kPage, "Echo", {"after"}), "after");
  }
  EXPECT_TRUE(host.Authenticated());
  EXPECT_EQ(seen, (std::vector<std::string>{"BigAnswer", "BigScript", "Echo"}));
  EXPECT_EQ(scripts, 0);
}

TEST(BridgeConnection, ScriptForTheCallingPageRunsBeforeTheCallReturns) {
  Pair p;
  std::vector<std::string> hostLog;
  HostThread host(p.fds[1], [&](HostConnection& c, const CallRequest& r) {
    if (r.name == "Ask") {
      hostLog.push_back("ask starts");
      const bool ran = c.RunScript(r.page, "probe(" + std::string(r.args[0].text) + ")");
      hostLog.push_back(ran ? "probe done" : "probe failed");
      const bool other = c.RunScript(kOtherPage, "note()");
      hostLog.push_back(other ? "note sent" : "note failed");
      return Value::String("asked");
    }
    hostLog.push_back("echo " + std::string(r.args[0].text));
    return Echo(r);
  });

  std::vector<std::string> pageLog;
  ClientConnection* clientPtr = nullptr;
  ClientConnection client(p.fds[0], [&](uint64_t page, std::string_view script) {
    pageLog.push_back(std::to_string(page) + ":" + std::string(script));
    // A script run during the call calls the bridge again: that call nests.
    if (script.starts_with("probe"))
      pageLog.push_back("inner=" + CallWith(*clientPtr, kPage, "Echo", {"inner"}));
  });
  clientPtr = &client;
  ASSERT_TRUE(client.SendHello(kToken));
  ASSERT_TRUE(client.SendPageEvent(FrameType::PageAttached, kOtherPage));

  EXPECT_EQ(CallWith(client, kPage, "Ask", {"7"}), "asked");
  // The script for the other page is not waited for: it comes in with (or
  // before) the reply and runs when the process next looks at its socket.
  EXPECT_TRUE(client.ProcessIdleInput());
  EXPECT_EQ(pageLog, (std::vector<std::string>{"1:probe(7)", "inner=inner", "2:note()"}));

  // A page that left is no longer reachable.
  ASSERT_TRUE(client.SendPageEvent(FrameType::PageDetached, kOtherPage));
  EXPECT_EQ(CallWith(client, kPage, "Ask", {"8"}), "asked");
  client.ProcessIdleInput();
  EXPECT_EQ(pageLog.back(), "inner=inner");

  close(p.fds[0]);  // the process goes away
  host.Join();
  EXPECT_EQ(hostLog,
            (std::vector<std::string>{"ask starts", "echo inner", "probe done", "note sent",
                                      "ask starts", "echo inner", "probe done", "note failed"}));
}

TEST(BridgeConnection, ScriptForAnIdlePageIsNotWaitedFor) {
  Pair p;
  std::atomic<int> sent{0};
  HostConnection host(p.fds[1], kToken,
                      [](HostConnection&, const CallRequest& r) { return Echo(r); });
  fcntl(p.fds[1], F_SETFL, fcntl(p.fds[1], F_GETFL) | O_NONBLOCK);
  std::vector<std::string> pageLog;
  ClientConnection client(p.fds[0], [&](uint64_t page, std::string_view script) {
    pageLog.push_back(std::to_string(page) + ":" + std::string(script));
  });
  ASSERT_TRUE(client.SendHello(kToken));
  ASSERT_TRUE(client.SendPageEvent(FrameType::PageAttached, kPage));
  ASSERT_TRUE(host.OnReadable());
  // No call is open: the host sends and goes on; nothing answers yet.
  EXPECT_TRUE(host.RunScript(kPage, "a()"));
  EXPECT_TRUE(host.RunScript(kPage, "b()"));
  EXPECT_FALSE(host.RunScript(kOtherPage, "c()"));
  EXPECT_TRUE(client.ProcessIdleInput());
  EXPECT_EQ(pageLog, (std::vector<std::string>{"1:a()", "1:b()"}));
  close(p.fds[1]);
  EXPECT_FALSE(client.ProcessIdleInput());
}

TEST(BridgeConnection, ScriptSentToAnIdlePageWaitsForTheCallThatIsOpen) {
  // The host sent a script while the page looked idle, and the page then
  // started a call: the script reaches the page while that call waits. It must
  // run after the call returns, so its own call gets its own reply.
  Pair p;
  std::string early;
  AppendEval(early, 1, kPage, /*wantsDone=*/false, "posted()");
  ASSERT_TRUE(WriteAll(p.fds[1], early));
  HostThread host(p.fds[1], [](HostConnection&, const CallRequest& r) { return Echo(r); });

  std::vector<std::string> pageLog;
  ClientConnection* clientPtr = nullptr;
  ClientConnection client(p.fds[0], [&](uint64_t page, std::string_view script) {
    pageLog.push_back(std::to_string(page) + ":" + std::string(script));
    pageLog.push_back("inner=" + CallWith(*clientPtr, kPage, "Echo", {"inner"}));
  });
  clientPtr = &client;
  ASSERT_TRUE(client.SendHello(kToken));
  pageLog.push_back("outer=" + CallWith(client, kPage, "Echo", {"outer"}));
  EXPECT_TRUE(client.HasBufferedInput());
  EXPECT_TRUE(client.ProcessIdleInput());
  EXPECT_EQ(pageLog, (std::vector<std::string>{"outer=outer", "1:posted()", "inner=inner"}));
  close(p.fds[0]);
}

TEST(BridgeConnection, ALargeScriptAndALargeCallCrossingEachOtherBothArrive) {
  // The host sends a page a script it does not wait for just as the page
  // starts a call; both are far larger than a socket holds. Each end must
  // take in the other's frame while its own goes out, and the script still
  // runs only after the call has returned.
  Pair p;
  fcntl(p.fds[1], F_SETFL, fcntl(p.fds[1], F_GETFL) | O_NONBLOCK);
  HostConnection host(p.fds[1], kToken, [](HostConnection&, const CallRequest& r) {
    return Value::Number(r.args.empty() ? -1.0 : static_cast<double>(r.args[0].text.size()));
  });
  std::vector<std::string> pageLog;
  ClientConnection client(p.fds[0], [&](uint64_t page, std::string_view script) {
    pageLog.push_back(std::to_string(page) + ": script of " + std::to_string(script.size()));
  });
  ASSERT_TRUE(client.SendHello(kToken));
  ASSERT_TRUE(client.SendPageEvent(FrameType::PageAttached, kPage));
  while (!host.HasPage(kPage) && WaitReadable(p.fds[1], 10000) && host.OnReadable()) {
  }
  ASSERT_TRUE(host.HasPage(kPage));

  const std::string script(4 << 20, 's');
  const std::string argument(5 << 20, 'a');
  bool sent = false;
  const bool inTime = test::RunBothWithin(
      std::chrono::seconds(20), {p.fds[0], p.fds[1]},
      [&] {
        sent = host.RunScript(kPage, script);
        // The call may already sit whole in the buffer, with nothing left on
        // the socket to wait for.
        while (host.CallsAnswered() == 0 && host.OnReadable())
          if (!host.HasBufferedInput()) WaitReadable(p.fds[1], 1000);
      },
      [&] {
        pageLog.push_back("reply " + CallWith(client, kPage, "Length", {argument}));
        client.ProcessIdleInput();
      });
  EXPECT_TRUE(inTime) << "host and page waited for each other";
  EXPECT_TRUE(sent);
  EXPECT_EQ(pageLog, (std::vector<std::string>{"reply " + std::to_string(argument.size()),
                                               "1: script of " + std::to_string(script.size())}));
}

}  // namespace
}  // namespace orvex::bridge

namespace orvex::bridge {
namespace {

// The extension end at rest, as the web process's main loop drives it.
class IdleClientThread {
 public:
  IdleClientThread(int fd, ClientConnection::EvalHandler onEval)
      : client_(fd, std::move(onEval)), fd_(fd) {}
  ClientConnection& Client() { return client_; }
  void Start() {
    thread_ = std::thread([this] {
      while (WaitReadable(fd_, 10000) && client_.ProcessIdleInput()) {
      }
    });
  }
  ~IdleClientThread() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  ClientConnection client_;
  int fd_;
  std::thread thread_;
};

TEST(BridgeConnection, AWaitedScriptForAnIdlePageHasRunWhenTheHostGoesOn) {
  Pair p;
  fcntl(p.fds[1], F_SETFL, fcntl(p.fds[1], F_GETFL) | O_NONBLOCK);
  std::vector<std::string> hostLog;
  HostConnection host(p.fds[1], kToken, [&](HostConnection&, const CallRequest& r) {
    hostLog.push_back("call " + std::string(r.args[0].text));
    return Echo(r);
  });
  constexpr std::chrono::milliseconds kSilence{300};
  host.SetEvalTimeout(kSilence);
  std::atomic<int> ran{0};
  std::atomic<bool> slowDone{false};
  IdleClientThread* threadPtr = nullptr;
  IdleClientThread page(p.fds[0], [&](uint64_t, std::string_view script) {
    if (script == "slow()") {
      // Busier than the host waits for a silent page.
      std::this_thread::sleep_for(kSilence + std::chrono::milliseconds(700));
      slowDone = true;
      return;
    }
    // The notice's receiver calls the bridge: answered inside the host's wait.
    CallWith(threadPtr->Client(), kPage, "Echo", {std::string(script)});
    ++ran;
  });
  threadPtr = &page;
  ASSERT_TRUE(page.Client().SendHello(kToken));
  ASSERT_TRUE(page.Client().SendPageEvent(FrameType::PageAttached, kPage));
  ASSERT_TRUE(WaitReadable(p.fds[1], 5000) && host.OnReadable());
  page.Start();

  EXPECT_TRUE(host.RunScriptWaited(kPage, "a()"));
  EXPECT_EQ(ran, 1);  // it ran, its call included, before the host went on
  EXPECT_EQ(hostLog, std::vector<std::string>{"call a()"});

  // A busy page is waited for once, then the host goes on and stays
  // connected; further scripts are sent without waiting until it catches up.
  EXPECT_TRUE(host.RunScriptWaited(kPage, "slow()"));
  EXPECT_FALSE(host.Closed());
  EXPECT_TRUE(host.RunScriptWaited(kPage, "b()"));
  EXPECT_FALSE(slowDone);
  // Its late answers arrive; then scripts are waited for again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ran < 2 && std::chrono::steady_clock::now() < deadline)
    if (WaitReadable(p.fds[1], 100)) host.OnReadable();
  EXPECT_TRUE(host.RunScriptWaited(kPage, "c()"));
  EXPECT_EQ(ran, 3);
  EXPECT_TRUE(slowDone);
  EXPECT_FALSE(host.RunScriptWaited(kOtherPage, "d()"));
  shutdown(p.fds[1], SHUT_RDWR);
}

}  // namespace
}  // namespace orvex::bridge
