#include "host/wire/client_connection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace orvex::bridge {

ClientConnection::ClientConnection(int fd, EvalHandler onEval)
    : fd_(fd), onEval_(std::move(onEval)) {}

ClientConnection::~ClientConnection() {
  if (fd_ >= 0) ::close(fd_);
}

int ClientConnection::ConnectUnix(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ClientConnection::SendHello(std::string_view token) {
  std::string out;
  AppendHello(out, kProtocolVersion, static_cast<uint32_t>(::getpid()), token);
  if (!WriteAll(fd_, out, input_)) broken_ = true;
  return !broken_;
}

bool ClientConnection::SendPageEvent(FrameType type, uint64_t page) {
  if (broken_) return false;
  std::string out;
  AppendPageEvent(out, type, page);
  if (!WriteAll(fd_, out, input_)) broken_ = true;
  return !broken_;
}

ClientConnection::Slot& ClientConnection::SlotAt(size_t depth) {
  while (slots_.size() <= depth) slots_.push_back(std::make_unique<Slot>());
  return *slots_[depth];
}

ClientConnection::PendingCall ClientConnection::BeginCall(uint64_t page, CallKind kind,
                                                          std::string_view name, uint16_t argc) {
  const size_t depth = depth_++;
  Slot& slot = SlotAt(depth);
  slot.out.clear();
  const size_t start = bridge::BeginCall(slot.out, page, kind, name, argc);
  return PendingCall{depth, start, &slot.out};
}

bool ClientConnection::FinishCall(const PendingCall& call, ValueView& reply) {
  reply = ValueView{};
  Slot& slot = *slots_[call.depth];
  if (FrameTooLong(slot.out, call.frameStart)) {
    // The host would refuse the frame and drop the process with every page
    // in it; the call answers null instead and the page goes on. The buffer
    // is given back rather than kept at that size for later calls.
    std::string().swap(slot.out);
    depth_ = call.depth;
    reply.kind = ValueKind::Null;
    return true;
  }
  EndFrame(slot.out, call.frameStart);
  // The host may be sending a script for an idle page while this call goes
  // out; it is read meanwhile and handled below like any frame that comes
  // before the reply.
  bool ok = !broken_ && WriteAll(fd_, slot.out, input_);
  if (!ok) broken_ = true;
  while (ok) {
    FrameType type;
    bool bad = false;
    if (!input_.Next(type, frame_, bad)) {
      if (bad || input_.ReadAvailable(fd_) != FrameInput::ReadResult::Data) {
        broken_ = true;
        ok = false;
      }
      continue;
    }
    if (type == FrameType::Reply) {
      slot.reply.swap(frame_);
      ok = DecodeReply(slot.reply, reply);
      if (!ok) broken_ = true;
      break;
    }
    if (type != FrameType::Eval || !HandleOrDeferEval(frame_)) {
      broken_ = true;
      ok = false;
    }
  }
  depth_ = call.depth;
  return ok;
}

bool ClientConnection::HandleOrDeferEval(std::string_view payload) {
  EvalFrame eval;
  if (!DecodeEval(payload, eval)) return false;
  // Script the host waits for belongs to the call in progress and runs now.
  // Script meant for an idle page (whether or not the host waits for it): running it inside
  // this wait would nest its calls under ours and hand each call the other's
  // reply, so it waits until the outermost call has returned.
  if (eval.wantsDone && !eval.whenIdle) return HandleEval(payload);
  deferred_.emplace_back(payload);
  return true;
}

bool ClientConnection::HandleEval(std::string_view payload) {
  EvalFrame eval;
  if (!DecodeEval(payload, eval)) return false;
  // The script may call the bridge, which reads into frame_; keep our own copy.
  std::string script(eval.script);
  if (onEval_) onEval_(eval.page, script);
  if (!eval.wantsDone) return true;
  doneOut_.clear();
  AppendEvalDone(doneOut_, eval.id);
  return WriteAll(fd_, doneOut_, input_);
}

bool ClientConnection::ProcessIdleInput() {
  if (broken_) return false;
  // Inside a call the waiting reader owns the input; what arrives is its.
  if (depth_ > 0) return true;
  while (!deferred_.empty()) {
    const std::string payload = std::move(deferred_.front());
    deferred_.pop_front();
    if (!HandleEval(payload)) {
      broken_ = true;
      return false;
    }
    // A deferred script may itself have made calls that deferred more.
  }
  switch (input_.ReadAvailable(fd_, true)) {
    case FrameInput::ReadResult::Closed:
      broken_ = true;
      return false;
    case FrameInput::ReadResult::WouldBlock:
    case FrameInput::ReadResult::Data:
      break;
  }
  FrameType type;
  bool bad = false;
  while (input_.Next(type, frame_, bad)) {
    if (type != FrameType::Eval || !HandleEval(frame_)) {
      broken_ = true;
      return false;
    }
  }
  if (bad) broken_ = true;
  return !broken_;
}

}  // namespace orvex::bridge
