// Two web processes' connections to one host, each over its own real
// socketpair and sharing the host's page table: a page answers only to the
// connection that announced it first, a connection may announce only so many
// pages, and a page whose web process stops answering during a script run
// releases the host quickly and for good.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/core/bridge/host_connection.h"
#include "host/wire/client_connection.h"

namespace orvex::bridge {
namespace {

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";
using Clock = std::chrono::steady_clock;

// One web process's connection: the host end is driven on this thread, the
// extension end is a raw socket written by the test.
struct Process {
  explicit Process(PageOwners* owners, HostConnection::CallHandler handler = nullptr) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    if (!handler)
      handler = [this](HostConnection&, const CallRequest& r) {
        ++calls;
        return Value::String("page " + std::to_string(r.page));
      };
    host = std::make_unique<HostConnection>(fds[1], kToken, handler, owners);
    std::string out;
    AppendHello(out, kProtocolVersion, 1, kToken);
    Send(out);
  }
  ~Process() {
    host.reset();
    if (fds[0] >= 0) close(fds[0]);
    close(fds[1]);
  }
  void Send(const std::string& frames) {
    EXPECT_TRUE(WriteAll(fds[0], frames));
    host->OnReadable();
  }
  void Announce(FrameType type, uint64_t page) {
    std::string out;
    AppendPageEvent(out, type, page);
    Send(out);
  }
  // The reply to a call for `page`, as text ("<null>" for null).
  std::string Call(uint64_t page) {
    std::string out;
    EndFrame(out, BeginCall(out, page, CallKind::Function, "Who", 0));
    Send(out);
    FrameInput in;
    FrameType type{};
    std::string payload;
    bool broken = false;
    while (!in.Next(type, payload, broken))
      if (broken || in.ReadAvailable(fds[0]) != FrameInput::ReadResult::Data) return "<broken>";
    ValueView reply;
    if (type != FrameType::Reply || !DecodeReply(payload, reply)) return "<bad>";
    return reply.kind == ValueKind::Null ? "<null>" : std::string(reply.text);
  }
  void HangUp() {
    close(fds[0]);
    fds[0] = -1;
    host->OnReadable();
  }

  int fds[2];
  int calls = 0;
  std::unique_ptr<HostConnection> host;
};

TEST(BridgePageBinding, APageAnswersOnlyToTheConnectionThatAnnouncedItFirst) {
  PageOwners owners;
  Process main(&owners), other(&owners);
  main.Announce(FrameType::PageAttached, 1);
  other.Announce(FrameType::PageAttached, 2);
  // The other process claims the main page too, calls for it, detaches it.
  other.Announce(FrameType::PageAttached, 1);
  EXPECT_EQ(other.Call(1), "<null>");
  other.Announce(FrameType::PageDetached, 1);
  EXPECT_EQ(other.Call(1), "<null>");
  // A call is a claim as well, and does not take the page either.
  EXPECT_EQ(other.calls, 0);
  EXPECT_EQ(main.Call(1), "page 1");
  EXPECT_EQ(other.Call(2), "page 2");
  EXPECT_EQ(main.Call(2), "<null>");
  EXPECT_TRUE(main.host->HasPage(1));
  EXPECT_FALSE(other.host->HasPage(1));
  EXPECT_FALSE(other.host->RunScript(1, "steal()"));
  EXPECT_TRUE(main.host->RunScript(1, "mine()"));

  // Once the owner lets the page go (a navigation moved it to the other
  // process, which announced it meanwhile), the next in line speaks for it.
  main.HangUp();
  EXPECT_TRUE(other.host->HasPage(1));
  EXPECT_EQ(other.Call(1), "page 1");
  EXPECT_EQ(owners.OwnerOf(2), other.host.get());
  EXPECT_EQ(main.calls, 1);
}

TEST(BridgePageBinding, ADocumentReadyIsToldForPagesTheConnectionSpeaksForBeforeLaterCalls) {
  PageOwners owners;
  std::vector<std::string> seen;
  auto handler = [&](HostConnection&, const CallRequest& r) {
    seen.push_back("call " + std::to_string(r.page));
    return Value::Null();
  };
  Process a(&owners, handler), b(&owners, handler);
  a.host->SetDocumentReadyHandler(
      [&](uint64_t page) { seen.push_back("a ready " + std::to_string(page)); });
  b.host->SetDocumentReadyHandler(
      [&](uint64_t page) { seen.push_back("b ready " + std::to_string(page)); });
  a.Announce(FrameType::PageAttached, 1);
  b.Announce(FrameType::PageAttached, 2);
  // One write: the ready report and the call after it arrive together.
  std::string out;
  AppendPageEvent(out, FrameType::DocumentReady, 1);
  AppendPageEvent(out, FrameType::DocumentReady, 2);  // not a's page
  EndFrame(out, BeginCall(out, 1, CallKind::Function, "Who", 0));
  a.Send(out);
  EXPECT_EQ(seen, (std::vector<std::string>{"a ready 1", "call 1"}));
  EXPECT_FALSE(a.host->Closed());
}

TEST(BridgePageBinding, AConnectionServesAtMostSoManyPagesAndEachFrameCostsTheSame) {
  PageOwners owners;
  Process flood(&owners), main(&owners);
  main.Announce(FrameType::PageAttached, 7);
  // Far more announcements than any web process makes, in one burst; each is
  // a hash look-up, so the burst is handled at once.
  constexpr uint64_t kAnnounced = 200000;
  std::string frames;
  for (uint64_t page = 1000; page < 1000 + kAnnounced; ++page)
    AppendPageEvent(frames, FrameType::PageAttached, page);
  AppendPageEvent(frames, FrameType::PageAttached, 7);
  std::thread writer([&] { WriteAll(flood.fds[0], frames); });
  while (flood.host->PageCount() < HostConnection::kMaxPages || WaitReadable(flood.fds[1], 200)) {
    if (!flood.host->OnReadable()) break;
  }
  writer.join();
  flood.host->OnReadable();
  EXPECT_EQ(flood.host->PageCount(), HostConnection::kMaxPages);
  EXPECT_EQ(owners.PageCount(), HostConnection::kMaxPages + 1);
  EXPECT_TRUE(flood.host->HasPage(1000));
  EXPECT_FALSE(flood.host->HasPage(1000 + kAnnounced - 1));
  EXPECT_EQ(flood.Call(1000 + kAnnounced - 1), "<null>");
  EXPECT_EQ(main.Call(7), "page 7");
}

// A script run inside a call whose page does not finish it: the host gives
// up after a short silence and drops the connection, and a hang-up ends the
// wait at once; a page that keeps talking (nested calls) is waited for.
TEST(BridgePageBinding, APageThatStopsAnsweringReleasesTheHostQuicklyAndForGood) {
  struct Case {
    const char* label;
    bool hangUp;      // the web process dies instead of hanging
    int nestedCalls;  // calls the script makes, one every kCallSpacing, before done
    bool expectRan;
  } cases[] = {
      {"stuck", false, 0, false},
      {"dead", true, 0, false},
      {"slow but talking", false, 3, true},
  };
  // The host's patience with a silent page, shortened from the real one,
  // and the spacing of the talking page's calls, well inside it.
  constexpr std::chrono::milliseconds kSilence{600}, kCallSpacing{200};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    bool ran = true;
    Clock::duration waited{};
    bool secondSent = true;
    HostConnection host(fds[1], kToken, [&](HostConnection& h, const CallRequest& r) {
      if (r.name != "Outer") return Value::Null();
      const auto start = Clock::now();
      ran = h.RunScript(r.page, "script()");
      waited = Clock::now() - start;
      secondSent = h.RunScript(r.page, "again()");
      return Value::Null();
    });
    host.SetEvalTimeout(kSilence);
    std::thread page([&] {
      ClientConnection client(fds[0], [&](uint64_t, std::string_view script) {
        if (script != "script()") return;
        if (c.hangUp) {
          shutdown(fds[0], SHUT_RDWR);
          return;
        }
        for (int i = 0; i < c.nestedCalls; ++i) {
          std::this_thread::sleep_for(kCallSpacing);
          auto call = client.BeginCall(1, CallKind::Function, "Inner", 0);
          ValueView reply;
          client.FinishCall(call, reply);
        }
        // Stuck until the host gives up on it (or the test ends it).
        pollfd gone{fds[0], POLLRDHUP, 0};
        if (c.nestedCalls == 0) poll(&gone, 1, 40000);
      });
      client.SendHello(kToken);
      auto call = client.BeginCall(1, CallKind::Function, "Outer", 0);
      ValueView reply;
      client.FinishCall(call, reply);
    });
    while (WaitReadable(fds[1], 20000) && host.OnReadable() && host.CallsAnswered() == 0) {
    }
    shutdown(fds[1], SHUT_RDWR);
    page.join();
    close(fds[1]);
    EXPECT_EQ(ran, c.expectRan);
    // Generous: only a wait of the old kind (half a minute) exceeds it.
    EXPECT_LT(waited, std::chrono::seconds(c.expectRan ? 15 : 8));
    if (!c.expectRan) {
      EXPECT_TRUE(host.Closed());
      EXPECT_FALSE(secondSent) << "a page that timed out is waited for again";
    }
  }
}

TEST(BridgePageBinding, APageBusyInACallbackOfItsOwnCallIsWaitedForThroughTheBusyWait) {
  // The page's script works three times the host's patience without a word.
  // With a busy wait the host goes on waiting (the rest of the program runs
  // meanwhile) and the call ends normally; when the program ends, the wait
  // is given up and the connection with it.
  enum class Wait { Poll, OwnerReads, Ending };
  struct Case {
    const char* label;
    Wait wait;
    bool expectRan;
  } cases[] = {
      {"busy wait polls", Wait::Poll, true},
      // The owner's own watch may read the EvalDone in a nested loop.
      {"owner reads meanwhile", Wait::OwnerReads, true},
      {"program ending", Wait::Ending, false},
  };
  constexpr std::chrono::milliseconds kSilence{200};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    bool ran = false;
    int busyWaits = 0;
    HostConnection host(fds[1], kToken, [&](HostConnection& h, const CallRequest& r) {
      if (r.name != "Outer") return Value::Null();
      ran = h.RunScript(r.page, "slow()");
      return Value::String("answered");
    });
    host.SetEvalTimeout(kSilence);
    host.SetBusyWait([&](int fd) {
      ++busyWaits;
      if (c.wait == Wait::Ending) return false;
      EXPECT_TRUE(host.Busy());
      if (!WaitReadable(fd, 20000)) return false;
      if (c.wait == Wait::OwnerReads) {
        EXPECT_TRUE(host.OnReadable());
      }
      return true;
    });
    std::string answer;
    std::thread page([&] {
      ClientConnection client(fds[0], [&](uint64_t, std::string_view script) {
        if (script == "slow()") std::this_thread::sleep_for(kSilence * 3);
      });
      client.SendHello(kToken);
      auto call = client.BeginCall(1, CallKind::Function, "Outer", 0);
      ValueView reply;
      if (client.FinishCall(call, reply)) answer = std::string(reply.text);
    });
    while (WaitReadable(fds[1], 20000) && host.OnReadable() && host.CallsAnswered() == 0) {
    }
    if (!c.expectRan) shutdown(fds[1], SHUT_RDWR);
    page.join();
    close(fds[1]);
    EXPECT_EQ(ran, c.expectRan);
    EXPECT_GE(busyWaits, 1);
    EXPECT_EQ(host.Closed(), !c.expectRan);
    EXPECT_FALSE(host.Busy());
    if (c.expectRan) {
      EXPECT_EQ(answer, "answered");
    }
  }
}

TEST(BridgePageBinding, TheEvalTimeOutSettingTakesPositiveMilliseconds) {
  const std::chrono::milliseconds fallback{HostConnection::kEvalTimeoutMs};
  struct Case {
    const char* text;
    std::chrono::milliseconds expected;
  } cases[] = {
      {nullptr, fallback},
      {"300", std::chrono::milliseconds(300)},
      {"1", std::chrono::milliseconds(1)},
      {"0", fallback},
      {"-5", fallback},
      {"", fallback},
      {"2s", fallback},
      {" 300", fallback},
      {"99999999999999999999", fallback},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EvalTimeoutSetting(c.text), c.expected) << (c.text ? c.text : "(absent)");
}

}  // namespace
}  // namespace orvex::bridge
