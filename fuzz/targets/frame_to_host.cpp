// The payloads of the frames a web process sends to the host. Every web
// process holds the token, and a page's script can steer what its process
// sends, so each decoder must refuse what it cannot read without reading past
// the payload; what it accepts must come out of the writer unchanged.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/wire/frame_codec.h"

namespace {

using namespace orvex::bridge;

// A frame as the writer builds it, without its header.
std::string PayloadOf(const std::string& frame) { return frame.substr(kFrameHeaderSize); }

bool SameValue(const ValueView& a, const ValueView& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text) return false;
  // Compare numbers by their bits: a NaN is carried as it came.
  std::string bitsA, bitsB;
  PutF64(bitsA, a.number);
  PutF64(bitsB, b.number);
  return bitsA == bitsB;
}

void CheckHello(std::string_view payload) {
  HelloFrame hello;
  if (!DecodeHello(payload, hello)) return;
  std::string frame;
  AppendHello(frame, hello.version, hello.pid, hello.token);
  ORVEX_FUZZ_CHECK(PayloadOf(frame) == payload);
}

void CheckCall(std::string_view payload) {
  std::vector<ValueView> args;
  CallFrame call;
  call.args = &args;
  if (!DecodeCall(payload, call)) return;
  ORVEX_FUZZ_CHECK(args.size() <= payload.size());
  std::string frame;
  const size_t start = BeginCall(frame, call.page, call.kind, call.name,
                                 static_cast<uint16_t>(args.size()), call.frame);
  for (const ValueView& arg : args) PutValue(frame, arg);
  EndFrame(frame, start);
  // Booleans may come as any non-zero byte, so compare what the rewritten
  // frame reads as, then that the writer is stable from there on.
  const std::string rewritten = PayloadOf(frame);
  ORVEX_FUZZ_CHECK(rewritten.size() == payload.size());
  std::vector<ValueView> again;
  CallFrame reread;
  reread.args = &again;
  ORVEX_FUZZ_CHECK(DecodeCall(rewritten, reread));
  ORVEX_FUZZ_CHECK(reread.page == call.page && reread.kind == call.kind &&
                   reread.name == call.name);
  ORVEX_FUZZ_CHECK(reread.frame.document == call.frame.document &&
                   reread.frame.mainFrame == call.frame.mainFrame &&
                   reread.frame.uri == call.frame.uri);
  ORVEX_FUZZ_CHECK(again.size() == args.size());
  for (size_t i = 0; i < args.size(); ++i) ORVEX_FUZZ_CHECK(SameValue(again[i], args[i]));
}

void CheckEvalDone(std::string_view payload) {
  uint32_t id = 0;
  if (!DecodeEvalDone(payload, id)) return;
  std::string frame;
  AppendEvalDone(frame, id);
  ORVEX_FUZZ_CHECK(PayloadOf(frame) == payload);
}

void CheckPageEvent(std::string_view payload) {
  uint64_t page = 0;
  if (!DecodePageEvent(payload, page)) return;
  std::string frame;
  AppendPageEvent(frame, FrameType::PageAttached, page);
  ORVEX_FUZZ_CHECK(PayloadOf(frame) == payload);
}

}  // namespace

ORVEX_FUZZ_TARGET("frame_to_host") {
  orvex::fuzz::FuzzInput input(data, size);
  const uint8_t type = input.Byte();
  // A copy of exactly the payload, so reading one byte too far is caught.
  const std::string payload(input.Rest());
  switch (static_cast<FrameType>(type % 8)) {
    case FrameType::Hello:
      CheckHello(payload);
      break;
    case FrameType::Call:
      CheckCall(payload);
      break;
    case FrameType::EvalDone:
      CheckEvalDone(payload);
      break;
    case FrameType::PageAttached:
    case FrameType::PageDetached:
      CheckPageEvent(payload);
      break;
    default:
      CheckHello(payload);
      CheckCall(payload);
      CheckEvalDone(payload);
      CheckPageEvent(payload);
      break;
  }
  return 0;
}
