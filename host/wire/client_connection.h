#pragma once
// The web extension's end of the bridge connection: blocking, stateless apart
// from its buffers. A call is written and the extension waits for its reply;
// script the host sends for that call meanwhile runs at once through the eval
// handler, and calls that script makes nest. Script sent without waiting is
// kept until the outermost call has returned.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/wire/frame_codec.h"
#include "host/wire/frame_io.h"

namespace orvex::bridge {

class ClientConnection {
 public:
  using EvalHandler = std::function<void(uint64_t page, std::string_view script)>;

  // Takes ownership of a connected, blocking socket.
  ClientConnection(int fd, EvalHandler onEval);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // A blocking, close-on-exec connection to the socket at `path`; -1 when it
  // cannot be made.
  static int ConnectUnix(const std::string& path);

  // Writing never waits on a host that is writing too: what it sends
  // meanwhile is buffered (HasBufferedInput) and handled in order later.
  bool SendHello(std::string_view token);
  bool SendPageEvent(FrameType type, uint64_t page);

  // One call: BeginCall gives a buffer with the call header written, the
  // caller puts exactly `argc` values with PutValue, then FinishCall sends it
  // and waits for the reply. Calls made while the arguments are being built
  // or while waiting nest properly. `reply` stays valid until the next call
  // that starts at the same depth. A call too long for a frame is not sent
  // and answers null.
  struct PendingCall {
    size_t depth;
    size_t frameStart;
    std::string* out;
  };
  PendingCall BeginCall(uint64_t page, CallKind kind, std::string_view name, uint16_t argc);
  bool FinishCall(const PendingCall& call, ValueView& reply);

  // Handles frames that arrived while no call was waiting (scripts for pages
  // of this process). Never blocks. False when the connection is over.
  bool ProcessIdleInput();
  // True when frames are still buffered: they came in the same read as a
  // call's reply, or while a frame of ours was being written. The socket may
  // have nothing more to say, so the owner must not wait for it to be
  // readable before calling ProcessIdleInput.
  bool HasBufferedInput() const { return input_.HasBufferedBytes() || !deferred_.empty(); }

  bool Broken() const { return broken_; }
  int Fd() const { return fd_; }

 private:
  struct Slot {
    std::string out;
    std::string reply;
  };
  bool HandleEval(std::string_view payload);
  bool HandleOrDeferEval(std::string_view payload);
  Slot& SlotAt(size_t depth);

  int fd_;
  EvalHandler onEval_;
  FrameInput input_;
  std::string frame_;
  std::string doneOut_;
  std::vector<std::unique_ptr<Slot>> slots_;
  // Scripts sent for an idle page that arrived while a call was waiting.
  std::deque<std::string> deferred_;
  size_t depth_ = 0;
  bool broken_ = false;
};

}  // namespace orvex::bridge
