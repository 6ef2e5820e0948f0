#pragma once
// The host's end of one web process's bridge connection, without any event
// loop: the owner calls OnReadable when the socket has data. Checks the hello,
// answers calls, keeps track of the pages the process serves and runs script
// in them, waiting for the page when it is inside a call (re-entrant eval).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/core/bridge/call_context.h"
#include "host/core/bridge/page_owners.h"
#include "host/wire/frame_codec.h"
#include "host/wire/frame_io.h"

namespace orvex::bridge {

struct CallRequest {
  uint64_t page = 0;
  CallKind kind = CallKind::Function;
  std::string_view name;
  std::span<const ValueView> args;
};

class HostConnection : public ScriptRunner {
 public:
  // Answers one call. Must not throw (what it throws is answered with null).
  using CallHandler = std::function<Value(HostConnection& connection, const CallRequest& request)>;

  // Longest silence from a page's web process while the host waits for it to
  // finish a script run during a call. The whole host waits meanwhile, so a
  // stuck process (a script that never ends, or one that waits for the host
  // itself) must cost every other window little; each frame it sends (nested
  // calls, however long they take) starts the wait afresh. After this long the
  // host goes on waiting through the busy wait (SetBusyWait), which keeps the
  // rest of the program running: a page busy in a long callback of its own
  // call is not broken. Without a busy wait a process that stays silent this
  // long is taken for broken and its connection ends, so it never costs the
  // wait twice.
  static constexpr int kEvalTimeoutMs = 2000;
  // Pages one connection may serve. A web process shows a handful; the cap
  // bounds what a process that announces pages without end can make the
  // host keep.
  static constexpr size_t kMaxPages = 256;

  // `fd` stays owned by the caller and should be non-blocking for reads.
  // `owners` is shared by every connection of the host (it must outlive
  // them); without it the connection keeps its own.
  HostConnection(int fd, std::string token, CallHandler onCall, PageOwners* owners = nullptr);
  ~HostConnection() override;
  HostConnection(const HostConnection&) = delete;
  HostConnection& operator=(const HostConnection&) = delete;

  // Reads what the socket holds and handles every whole frame, also those
  // already buffered (see HasBufferedInput). False when the
  // connection is over: closed, broken, or its first frame was not a valid
  // hello (wrong token or version), and the owner should drop it.
  bool OnReadable();

  // OnReadable for a main loop that wakes up for the socket. A page calling
  // in a loop sends its next call microseconds after it has its answer,
  // sooner than a whole pass of the main loop; letting the host go to sleep
  // in between costs a wake-up on both sides of every call. So after a call
  // has been answered this keeps reading for up to `spin` for the next one,
  // without sleeping, and answers calls that come that quickly for at most
  // `budget` in all, so that the rest of the loop is never held up for
  // longer. Nothing of this happens while a call is open (an outer call's
  // wait handles its own frames).
  struct BurstLimits {
    std::chrono::microseconds spin{30};
    std::chrono::microseconds budget{4000};
  };
  bool OnReadableFollowingCalls(const BurstLimits& limits);

  // The main document of a page of this connection has been parsed.
  using DocumentReadyHandler = std::function<void(uint64_t page)>;

  // Waits until `fd` is readable (or hung up) while the rest of the program
  // goes on: other windows, other connections. False when the program is
  // ending and the wait is given up.
  using BusyWait = std::function<bool(int fd)>;

  // Runs script in a page of this connection. While that page is inside a
  // call, waits for it to finish (answering nested calls meanwhile);
  // otherwise sends it and returns. False when the page is not served here or
  // the connection is over.
  bool RunScript(uint64_t page, std::string_view script) override;
  // RunScript that also waits for a page that is not inside a call, until
  // its web process has run the script (answering its calls meanwhile). It
  // does not wait when another page of this process is inside a call (the
  // process runs the script only after that call), nor while an earlier
  // waited script is still outstanding. A page silent for kEvalTimeoutMs is
  // taken for busy, not broken: the wait ends, the connection stays.
  bool RunScriptWaited(uint64_t page, std::string_view script) override;

  // Frames (or part of one) that came in while this end was writing and
  // have not been handled. Outside a call nothing handles them until
  // OnReadable runs, and the socket need not become readable again: the
  // owner should call OnReadable soon, from its main loop, when this is true
  // after RunScript.
  bool HasBufferedInput() const { return input_.HasBufferedBytes(); }

  // This connection speaks for the page (see PageOwners).
  bool HasPage(uint64_t page) const { return owners_->OwnerOf(page) == this; }
  size_t PageCount() const { return pages_.size(); }
  bool InCall(uint64_t page) const;
  bool InAnyCall() const { return !activeCalls_.empty(); }
  bool Authenticated() const { return authenticated_; }
  bool Closed() const { return closed_; }
  uint64_t CallsAnswered() const { return callsAnswered_; }
  uint32_t PeerPid() const { return peerPid_; }
  int Fd() const { return fd_; }
  // The silence taken for a stuck page (kEvalTimeoutMs unless set); the
  // tests shorten it rather than wait out the real one.
  void SetEvalTimeout(std::chrono::milliseconds timeout) { evalTimeout_ = timeout; }
  // How a script run inside a call of its page waits once the page has been
  // silent for the eval time-out. Without one the connection ends then.
  void SetBusyWait(BusyWait wait) { busyWait_ = std::move(wait); }
  // Told of each DocumentReady of a page this connection speaks for.
  void SetDocumentReadyHandler(DocumentReadyHandler handler) {
    onDocumentReady_ = std::move(handler);
  }
  // Inside a call or a script wait of this connection, further up the
  // stack: the object must outlive that frame of the stack.
  bool Busy() const { return InAnyCall() || waits_ > 0; }

 private:
  struct CallScratch {
    std::string payload;
    std::vector<ValueView> args;
    std::string out;
  };

  enum class EvalWait { Done, Silent, Closed };
  // Handles frames until the EvalDone of `id`, the connection's end, or
  // the eval time-out without a frame. With `mayGoOnBusy` a silence goes
  // on through the busy wait instead (Silent then only when it gives up).
  EvalWait WaitForEval(uint32_t id, bool mayGoOnBusy);
  // The script in evalOut_ is too long for a frame (and is dropped).
  bool ScriptTooLong();
  // Handles one buffered frame; false when none is whole.
  bool HandleNextFrame();
  void HandleFrame(FrameType type, std::string& payload);
  void HandleHello(std::string_view payload);
  void HandleCall(std::string& payload);
  // False when the connection already serves as many pages as it may.
  bool AddPage(uint64_t page);
  void RemovePage(uint64_t page);
  void ReleasePages();
  void Close();

  int fd_;
  std::string token_;
  CallHandler onCall_;
  FrameInput input_;
  std::string frame_;  // the frame being handled (swapped into call scratch)
  std::vector<std::unique_ptr<CallScratch>> scratch_;  // one per nesting depth
  uint64_t callsAnswered_ = 0;
  std::vector<uint64_t> activeCalls_;      // pages, innermost last
  std::unique_ptr<PageOwners> ownOwners_;  // when no shared table was given
  PageOwners* owners_;
  std::unordered_set<uint64_t> pages_;  // announced here, owned or waiting in line
  std::vector<uint32_t> finishedEvals_;
  std::string evalOut_;
  uint32_t nextEvalId_ = 0;
  std::chrono::milliseconds evalTimeout_{kEvalTimeoutMs};
  BusyWait busyWait_;
  DocumentReadyHandler onDocumentReady_;
  int waits_ = 0;               // WaitForEval frames on the stack
  uint32_t abandonedEval_ = 0;  // a waited script the page has not finished yet
  uint32_t peerPid_ = 0;
  bool authenticated_ = false;
  bool closed_ = false;
};

// The eval time-out a setting asks for: a positive number of milliseconds,
// else (absent, or not such a number) kEvalTimeoutMs.
std::chrono::milliseconds EvalTimeoutSetting(const char* text);

// Constant-time comparison, so the time a wrong token takes says nothing about
// how much of it was right.
bool TokensEqual(std::string_view a, std::string_view b);

}  // namespace orvex::bridge
