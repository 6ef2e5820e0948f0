// What the host sends to a web process: replies and scripts. The extension
// trusts its host, but a confused or replaced host must not be able to make
// the web process read out of bounds or hang; the connection is fed a whole
// stream over a socket pair, idle and inside a call.
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/socket_pair.h"
#include "host/wire/client_connection.h"
#include "host/wire/frame_codec.h"

namespace {

using namespace orvex::bridge;

void CheckPayloads(std::string_view bytes) {
  const std::string payload(bytes);
  ValueView reply;
  if (DecodeReply(payload, reply)) {
    std::string frame;
    AppendReply(frame, reply);
    ORVEX_FUZZ_CHECK(frame.size() == payload.size() + kFrameHeaderSize);
  }
  EvalFrame eval;
  if (DecodeEval(payload, eval)) {
    std::string frame;
    AppendEval(frame, eval.id, eval.page, eval.wantsDone, eval.script, eval.whenIdle);
    ORVEX_FUZZ_CHECK(frame.size() == payload.size() + kFrameHeaderSize);
    const std::string rewritten = frame.substr(kFrameHeaderSize);
    EvalFrame again;
    ORVEX_FUZZ_CHECK(DecodeEval(rewritten, again));
    ORVEX_FUZZ_CHECK(again.id == eval.id && again.page == eval.page &&
                     again.wantsDone == eval.wantsDone && again.whenIdle == eval.whenIdle &&
                     again.script == eval.script);
  }
}

constexpr int kMaxNesting = 4;

void RunConnection(std::string_view stream, bool startInCall) {
  orvex::fuzz::InputSocket socket(stream);
  if (!socket.Valid()) return;
  int nesting = 0;
  ClientConnection* self = nullptr;
  // A script that starts with "call" calls the bridge from inside the script
  // run, as page scripts do, so nested waits see the stream too.
  ClientConnection connection(
      socket.ReleaseReader(), [&](uint64_t page, uint64_t, std::string_view script) {
        if (script.substr(0, 4) != "call" || nesting >= kMaxNesting) return;
        ++nesting;
        const auto call = self->BeginCall(page, CallKind::Function, "nested", 1);
        PutValue(*call.out, ValueView{ValueKind::String, 0, false, script});
        ValueView reply;
        self->FinishCall(call, reply);
        --nesting;
      });
  self = &connection;
  if (startInCall) {
    const auto call = connection.BeginCall(1, CallKind::Getter, "outer", 0);
    ValueView reply;
    if (connection.FinishCall(call, reply)) {
      ORVEX_FUZZ_CHECK(static_cast<uint8_t>(reply.kind) <= kMaxValueKind);
    }
    socket.DrainAnswers();
  }
  // Every pass handles at least one frame or ends, so this is bounded by
  // the input; the cap only guards against a connection that stops both.
  for (size_t pass = 0; pass <= stream.size() + 1; ++pass) {
    if (!connection.ProcessIdleInput()) break;
    socket.DrainAnswers();
  }
}

}  // namespace

ORVEX_FUZZ_TARGET("frame_to_extension") {
  orvex::fuzz::FuzzInput input(data, size);
  const uint8_t mode = input.Byte();
  const std::string_view rest = input.Rest();
  switch (mode % 3) {
    case 0:
      CheckPayloads(rest);
      break;
    case 1:
      RunConnection(rest, false);
      break;
    case 2:
      RunConnection(rest, true);
      break;
  }
  return 0;
}
