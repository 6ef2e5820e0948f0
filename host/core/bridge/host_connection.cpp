#include "host/core/bridge/host_connection.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

#include "host/core/log/log.h"

namespace orvex::bridge {
namespace {

constexpr uint32_t kMaxHelloLength = 1024;
// A day: beyond any wait a setting could mean, and within poll()'s int.
constexpr long long kMaxEvalTimeoutMs = 24LL * 60 * 60 * 1000;

}  // namespace

std::chrono::milliseconds EvalTimeoutSetting(const char* text) {
  const std::chrono::milliseconds fallback{HostConnection::kEvalTimeoutMs};
  if (text == nullptr) return fallback;
  long long ms = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, ms);
  if (error != std::errc{} || stop != end || ms <= 0 || ms > kMaxEvalTimeoutMs) return fallback;
  return std::chrono::milliseconds(ms);
}

bool TokensEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

HostConnection::HostConnection(int fd, std::string token, CallHandler onCall, PageOwners* owners)
    : fd_(fd),
      token_(std::move(token)),
      onCall_(std::move(onCall)),
      ownOwners_(owners ? nullptr : std::make_unique<PageOwners>()),
      owners_(owners ? owners : ownOwners_.get()) {}

HostConnection::~HostConnection() { ReleasePages(); }

void HostConnection::Close() {
  closed_ = true;
  // Pages it announced go to the next connection in line at once, not when
  // the owner gets round to freeing this one.
  ReleasePages();
}

bool HostConnection::OnReadable() {
  if (closed_) return false;
  // An empty socket still leaves the frames that came in while this end was
  // writing, which nothing else would wake us up for.
  if (input_.ReadAvailable(fd_, true) == FrameInput::ReadResult::Closed) {
    Close();
    return false;
  }
  // Until the peer has shown the token it gets no room for big frames.
  if (!authenticated_ && input_.FrontFrameLength() > kMaxHelloLength) {
    Close();
    return false;
  }
  while (!closed_ && HandleNextFrame()) {
  }
  return !closed_;
}

bool HostConnection::OnReadableFollowingCalls(const BurstLimits& limits) {
  using Clock = std::chrono::steady_clock;
  uint64_t answered = callsAnswered_;
  if (!OnReadable()) return false;
  if (callsAnswered_ == answered || InAnyCall()) return true;
  const auto start = Clock::now();
  auto lastAnswer = start;
  for (;;) {
    const auto now = Clock::now();
    if (now - start >= limits.budget || now - lastAnswer >= limits.spin) return true;
    answered = callsAnswered_;
    if (!OnReadable()) return false;
    if (callsAnswered_ != answered) lastAnswer = Clock::now();
  }
}

bool HostConnection::HandleNextFrame() {
  FrameType type;
  bool broken = false;
  if (!input_.Next(type, frame_, broken)) {
    if (broken) Close();
    return false;
  }
  HandleFrame(type, frame_);
  return true;
}

void HostConnection::HandleFrame(FrameType type, std::string& payload) {
  if (!authenticated_) {
    if (type == FrameType::Hello)
      HandleHello(payload);
    else
      Close();
    return;
  }
  switch (type) {
    case FrameType::Call:
      HandleCall(payload);
      break;
    case FrameType::EvalDone: {
      uint32_t id;
      if (!DecodeEvalDone(payload, id))
        Close();
      else if (id == abandonedEval_)
        abandonedEval_ = 0;  // the page was busy; it has caught up
      else
        finishedEvals_.push_back(id);
      break;
    }
    case FrameType::DocumentReady: {
      uint64_t page;
      if (!DecodePageEvent(payload, page))
        Close();
      else if (HasPage(page) && onDocumentReady_)
        onDocumentReady_(page);
      break;
    }
    case FrameType::PageAttached:
    case FrameType::PageDetached: {
      uint64_t page;
      if (!DecodePageEvent(payload, page)) {
        Close();
        break;
      }
      if (type == FrameType::PageAttached)
        AddPage(page);
      else
        RemovePage(page);
      break;
    }
    default:
      // Hello twice, or frames only the host sends: not a well-behaved peer.
      Close();
  }
}

void HostConnection::HandleHello(std::string_view payload) {
  HelloFrame hello;
  if (!DecodeHello(payload, hello) || hello.version != kProtocolVersion ||
      !TokensEqual(hello.token, token_)) {
    Close();
    return;
  }
  peerPid_ = hello.pid;
  authenticated_ = true;
}

void HostConnection::HandleCall(std::string& payload) {
  const size_t depth = activeCalls_.size();
  if (scratch_.size() <= depth) scratch_.push_back(std::make_unique<CallScratch>());
  CallScratch& s = *scratch_[depth];
  // Nested frames are read into frame_ while this call runs, so the call
  // keeps its bytes (and the argument views into them) in its own slot.
  s.payload.swap(payload);
  CallFrame frame;
  frame.args = &s.args;
  if (!DecodeCall(s.payload, frame)) {
    Close();
    return;
  }
  // A call names its page; only the connection that speaks for the page gets
  // a member to run, any other is answered null and learns nothing.
  Value answer = Value::Null();
  if (AddPage(frame.page) && HasPage(frame.page)) {
    CallRequest request{frame.page, frame.kind, frame.name, s.args};
    activeCalls_.push_back(frame.page);
    try {
      answer = onCall_(*this, request);
    } catch (...) {
      answer = Value::Null();
    }
    activeCalls_.pop_back();
  }
  s.out.clear();
  AppendReply(s.out, answer.view());
  if (FrameTooLong(s.out, 0)) {
    // The extension would take the host for broken and answer every later
    // call of the process null; this one answers null instead.
    OutputDebugFmt("Bridge: the answer to %s (%zu bytes) is longer than a frame; answered null",
                   std::string(frame.name).c_str(), s.out.size());
    std::string().swap(s.out);
    AppendReply(s.out, Value::Null().view());
  }
  if (!closed_ && !WriteAll(fd_, s.out, input_)) Close();
  ++callsAnswered_;
}

bool HostConnection::RunScript(uint64_t page, std::string_view script) {
  if (closed_ || !authenticated_ || !HasPage(page)) return false;
  const bool wait = InCall(page);
  const uint32_t id = ++nextEvalId_;
  evalOut_.clear();
  AppendEval(evalOut_, id, page, wait, script);
  if (ScriptTooLong()) return false;
  // The web process may be sending a call of its own meanwhile (a page does
  // not know a script is on its way); that call is read while this waits for
  // room and handled afterwards.
  if (!WriteAll(fd_, evalOut_, input_)) {
    Close();
    return false;
  }
  if (!wait) return true;
  // The page's web process is blocked in its call and runs the script at
  // once; scripts it runs may call the bridge again, and those calls are
  // answered here, nested, before its EvalDone comes. A long script is the
  // page's own business: past the time-out the rest of the program goes on
  // while this waits. Without that, or when the program ends, a process that
  // stays silent is stuck and done with.
  if (WaitForEval(id, /*mayGoOnBusy=*/true) == EvalWait::Done) return true;
  Close();
  return false;
}

bool HostConnection::RunScriptWaited(uint64_t page, std::string_view script) {
  // Inside a call of this process the extension keeps scripts for its other
  // pages until the outermost call has returned, which is after this would
  // stop waiting; and a page still busy with an earlier script would only
  // make every notice wait as long again.
  if (InCall(page) || InAnyCall() || abandonedEval_ != 0) return RunScript(page, script);
  if (closed_ || !authenticated_ || !HasPage(page)) return false;
  const uint32_t id = ++nextEvalId_;
  evalOut_.clear();
  AppendEval(evalOut_, id, page, true, script, /*whenIdle=*/true);
  if (ScriptTooLong()) return false;
  if (!WriteAll(fd_, evalOut_, input_)) {
    Close();
    return false;
  }
  // An idle page that does not answer in time may simply be busy (a long
  // script of its own): it stays connected, runs the script when it can,
  // and its late EvalDone is let go.
  const EvalWait result = WaitForEval(id, /*mayGoOnBusy=*/false);
  if (result == EvalWait::Silent) abandonedEval_ = id;
  return result != EvalWait::Closed;
}

bool HostConnection::ScriptTooLong() {
  if (!FrameTooLong(evalOut_, 0)) return false;
  // Sent, it would make the extension take the host for broken.
  OutputDebugFmt("Bridge: a script of %zu bytes is longer than a frame; not run", evalOut_.size());
  std::string().swap(evalOut_);
  return true;
}

HostConnection::EvalWait HostConnection::WaitForEval(uint32_t id, bool mayGoOnBusy) {
  using Clock = std::chrono::steady_clock;
  struct Depth {
    int& waits;
    explicit Depth(int& w) : waits(++w) {}
    ~Depth() { --waits; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth(waits_);
  auto deadline = Clock::now() + evalTimeout_;
  bool busy = false;
  for (;;) {
    // The EvalDone may have been read by a wait further in (a nested call's
    // own script run) or by the owner while the busy wait ran.
    const auto done = std::find(finishedEvals_.begin(), finishedEvals_.end(), id);
    if (done != finishedEvals_.end()) {
      finishedEvals_.erase(done);
      return EvalWait::Done;
    }
    if (closed_) return EvalWait::Closed;
    if (HandleNextFrame()) {
      // The process is alive and talking (a nested call, however long the
      // host took over it): the silence is counted from here.
      deadline = Clock::now() + evalTimeout_;
      continue;
    }
    if (closed_) return EvalWait::Closed;
    if (busy) {
      if (!busyWait_(fd_)) return EvalWait::Silent;
    } else {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !WaitReadable(fd_, static_cast<int>(left))) {
        if (!mayGoOnBusy || !busyWait_) return EvalWait::Silent;
        busy = true;
        continue;
      }
    }
    if (input_.ReadAvailable(fd_, true) == FrameInput::ReadResult::Closed) {
      Close();
      return EvalWait::Closed;
    }
  }
}

bool HostConnection::InCall(uint64_t page) const {
  return std::find(activeCalls_.begin(), activeCalls_.end(), page) != activeCalls_.end();
}

bool HostConnection::AddPage(uint64_t page) {
  if (closed_) return false;
  if (pages_.contains(page)) return true;
  if (pages_.size() >= kMaxPages) return false;
  pages_.insert(page);
  owners_->Attach(page, this);
  return true;
}

void HostConnection::RemovePage(uint64_t page) {
  // Detaching a page of another connection only takes this one out of line.
  if (pages_.erase(page) != 0) owners_->Detach(page, this);
}

void HostConnection::ReleasePages() {
  for (uint64_t page : pages_) owners_->Detach(page, this);
  pages_.clear();
}

}  // namespace orvex::bridge
