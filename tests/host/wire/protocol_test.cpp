// The frame codec and the frame reader, without sockets' help where none is
// needed and over a real socketpair where the byte stream matters.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <cmath>
#include <thread>

#include "host/wire/frame_codec.h"
#include "host/wire/frame_io.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace orvex::bridge {
namespace {

// Splits a buffer of frames the way a connection does.
struct Split {
  FrameType type;
  std::string payload;
};
std::vector<Split> SplitAll(const std::string& bytes) {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_TRUE(WriteAll(sv[0], bytes));
  close(sv[0]);
  FrameInput in;
  std::vector<Split> out;
  for (;;) {
    Split s;
    bool broken = false;
    while (in.Next(s.type, s.payload, broken)) out.push_back(s);
    EXPECT_FALSE(broken);
    if (in.ReadAvailable(sv[1]) != FrameInput::ReadResult::Data) break;
  }
  close(sv[1]);
  return out;
}

TEST(FrameCodec, EveryFrameTypeRoundTrips) {
  std::string bytes;
  AppendHello(bytes, kProtocolVersion, 4242, "t0k3n");
  const ValueView args[] = {
      ValueView{},
      ValueView{ValueKind::Null, 0, false, {}},
      ValueView{ValueKind::Number, -1.25e300, false, {}},
      ValueView{ValueKind::String, 0, false, std::string_view("a\0b\xC3\xA9", 5)},
      ValueView{ValueKind::Boolean, 0, true, {}},
      ValueView{ValueKind::Object, 0, false, R"({"a":[1]})"},
      ValueView{ValueKind::Array, 0, false, "[]"},
  };
  const size_t start = BeginCall(bytes, 0x1122334455667788ULL, CallKind::Setter, "WindowRect", 7);
  for (const auto& a : args) PutValue(bytes, a);
  EndFrame(bytes, start);
  AppendReply(bytes, ValueView{ValueKind::Number, NAN, false, {}});
  AppendEval(bytes, 77, 3, true, "f(\"x\")");
  AppendEvalDone(bytes, 77);
  AppendPageEvent(bytes, FrameType::PageAttached, 3);
  AppendPageEvent(bytes, FrameType::PageDetached, 3);

  const auto frames = SplitAll(bytes);
  ASSERT_EQ(frames.size(), 7u);

  HelloFrame hello;
  ASSERT_EQ(frames[0].type, FrameType::Hello);
  ASSERT_TRUE(DecodeHello(frames[0].payload, hello));
  EXPECT_EQ(hello.version, kProtocolVersion);
  EXPECT_EQ(hello.pid, 4242u);
  EXPECT_EQ(hello.token, "t0k3n");

  std::vector<ValueView> decoded;
  CallFrame call;
  call.args = &decoded;
  ASSERT_EQ(frames[1].type, FrameType::Call);
  ASSERT_TRUE(DecodeCall(frames[1].payload, call));
  EXPECT_EQ(call.page, 0x1122334455667788ULL);
  EXPECT_EQ(call.kind, CallKind::Setter);
  EXPECT_EQ(call.name, "WindowRect");
  ASSERT_EQ(decoded.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(decoded[i].kind, args[i].kind) << i;
    EXPECT_EQ(decoded[i].text, args[i].text) << i;
    EXPECT_EQ(decoded[i].boolean, args[i].boolean) << i;
  }
  EXPECT_EQ(decoded[2].number, -1.25e300);

  ValueView reply;
  ASSERT_TRUE(DecodeReply(frames[2].payload, reply));
  EXPECT_TRUE(std::isnan(reply.number));

  EvalFrame eval;
  ASSERT_TRUE(DecodeEval(frames[3].payload, eval));
  EXPECT_EQ(eval.id, 77u);
  EXPECT_EQ(eval.page, 3u);
  EXPECT_TRUE(eval.wantsDone);
  EXPECT_EQ(eval.script, "f(\"x\")");

  uint32_t id = 0;
  ASSERT_TRUE(DecodeEvalDone(frames[4].payload, id));
  EXPECT_EQ(id, 77u);
  uint64_t page = 0;
  EXPECT_EQ(frames[5].type, FrameType::PageAttached);
  ASSERT_TRUE(DecodePageEvent(frames[5].payload, page));
  EXPECT_EQ(page, 3u);
  EXPECT_EQ(frames[6].type, FrameType::PageDetached);
}

TEST(FrameCodec, MalformedPayloadsAreRejected) {
  std::string call;
  const size_t start = BeginCall(call, 1, CallKind::Function, "SYS", 1);
  PutValue(call, ValueView{ValueKind::String, 0, false, "GetVersion"});
  EndFrame(call, start);
  const std::string payload = call.substr(kFrameHeaderSize);
  std::vector<ValueView> args;
  CallFrame frame;
  frame.args = &args;
  ASSERT_TRUE(DecodeCall(payload, frame));
  // Every truncation fails, and so does a trailing byte.
  for (size_t n = 0; n < payload.size(); ++n)
    EXPECT_FALSE(DecodeCall(payload.substr(0, n), frame)) << n;
  EXPECT_FALSE(DecodeCall(payload + "x", frame));
  // A count of values the payload cannot hold is refused without making room
  // for them: a 15-byte call must not cost the host 65,535 values.
  std::string greedy;
  const size_t greedyStart = BeginCall(greedy, 1, CallKind::Function, "SYS", 65535);
  EndFrame(greedy, greedyStart);
  std::vector<ValueView> greedyArgs;
  CallFrame greedyFrame;
  greedyFrame.args = &greedyArgs;
  EXPECT_FALSE(DecodeCall(greedy.substr(kFrameHeaderSize), greedyFrame));
  EXPECT_EQ(greedyArgs.capacity(), 0u);
  // An unknown value kind and an unknown call kind.
  std::string badKind = payload;
  badKind[payload.size() - 15] = 9;  // the argument's kind byte
  EXPECT_FALSE(DecodeCall(badKind, frame));
  // The call kind follows the page id, the document id, the frame flags and
  // the (here empty) address; flags other than the main-frame one are refused.
  std::string badCall = payload;
  badCall[8 + 8 + 1 + 4] = 3;
  EXPECT_FALSE(DecodeCall(badCall, frame));
  std::string badFlags = payload;
  badFlags[8 + 8] = 2;
  EXPECT_FALSE(DecodeCall(badFlags, frame));
  ValueView v;
  EXPECT_FALSE(DecodeReply(std::string("\x07", 1), v));
  EXPECT_FALSE(DecodeReply(std::string("\x03\x05\x00\x00\x00"
                                       "abc",
                                       8),
                           v));  // text longer than the frame
}

TEST(FrameInput, ReassemblesFramesFedByteByByte) {
  std::string bytes;
  AppendEval(bytes, 1, 2, false, std::string(70000, 's'));  // larger than one read chunk
  AppendEvalDone(bytes, 9);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FrameInput in;
  std::vector<Split> got;
  for (size_t i = 0; i < bytes.size(); i += (i < 20 ? 1 : 4096)) {
    const size_t n = i < 20 ? 1 : std::min<size_t>(4096, bytes.size() - i);
    ASSERT_TRUE(WriteAll(sv[0], std::string_view(bytes).substr(i, n)));
    ASSERT_EQ(in.ReadAvailable(sv[1]), FrameInput::ReadResult::Data);
    Split s;
    bool broken = false;
    while (in.Next(s.type, s.payload, broken)) got.push_back(s);
    ASSERT_FALSE(broken);
  }
  ASSERT_EQ(got.size(), 2u);
  EvalFrame eval;
  ASSERT_TRUE(DecodeEval(got[0].payload, eval));
  EXPECT_EQ(eval.script.size(), 70000u);
  EXPECT_EQ(got[1].type, FrameType::EvalDone);
  close(sv[0]);
  EXPECT_EQ(in.ReadAvailable(sv[1]), FrameInput::ReadResult::Closed);
  close(sv[1]);
}

TEST(FrameInput, ZeroAndOversizedLengthsBreakTheStream) {
  for (uint32_t len : {0u, kMaxFrameLength + 1}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((len >> (8 * i)) & 0xFF);
    bytes += '\x02';
    ASSERT_TRUE(WriteAll(sv[0], bytes));
    FrameInput in;
    ASSERT_EQ(in.ReadAvailable(sv[1]), FrameInput::ReadResult::Data);
    FrameType type;
    std::string payload;
    bool broken = false;
    EXPECT_FALSE(in.Next(type, payload, broken));
    EXPECT_TRUE(broken) << len;
    close(sv[0]);
    close(sv[1]);
  }
}

// What the reader holds, from the allocator's own count (the sanitizers'
// allocator replaces glibc's, whose figures then stay still).
std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

TEST(FrameInput, MemoryFollowsTheBytesThatArriveNotTheLengthAFrameClaims) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // A header announcing the largest frame allowed, then 40 bytes of it.
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((kMaxFrameLength >> (8 * i)) & 0xFF);
  bytes += '\x02' + std::string(40, 'x');
  ASSERT_TRUE(WriteAll(sv[0], bytes));
  close(sv[0]);
  const std::size_t before = AllocatedBytes();
  FrameInput in;
  while (in.ReadAvailable(sv[1]) == FrameInput::ReadResult::Data) {
  }
  EXPECT_LT(AllocatedBytes() - before, std::size_t{1} << 20) << "bytes held for 45 received";
  // A real large frame still arrives whole, the buffer growing as it comes.
  int big[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, big), 0);
  const std::string text(3 << 20, 'y');
  std::string frame;
  AppendReply(frame, ValueView{ValueKind::String, 0, false, text});
  std::thread writer([&] {
    WriteAll(big[0], frame);
    close(big[0]);
  });
  FrameInput large;
  FrameType type;
  std::string got;
  bool broken = false;
  while (!large.Next(type, got, broken) && !broken &&
         large.ReadAvailable(big[1]) == FrameInput::ReadResult::Data) {
  }
  writer.join();
  ASSERT_EQ(type, FrameType::Reply);
  EXPECT_EQ(got.size() + kFrameHeaderSize, frame.size());
  close(big[1]);
  close(sv[1]);
}

}  // namespace
}  // namespace orvex::bridge

namespace orvex::bridge {
namespace {

TEST(Protocol, EvalCarriesItsWaitModeAndRefusesUnknownOnes) {
  struct Case {
    bool wantsDone, whenIdle;
  } cases[] = {{false, false}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    std::string bytes;
    AppendEval(bytes, 5, 9, c.wantsDone, "s()", c.whenIdle);
    EvalFrame eval;
    ASSERT_TRUE(DecodeEval(std::string_view(bytes).substr(kFrameHeaderSize), eval));
    EXPECT_EQ(eval.wantsDone, c.wantsDone);
    EXPECT_EQ(eval.whenIdle, c.whenIdle);
  }
  // Wait mode is the byte after the id, the page id and the document id.
  std::string bytes;
  AppendEval(bytes, 5, 9, true, "s()", true);
  std::string payload = bytes.substr(kFrameHeaderSize);
  payload[4 + 8 + 8] = 3;
  EvalFrame eval;
  EXPECT_FALSE(DecodeEval(payload, eval));
}

}  // namespace
}  // namespace orvex::bridge
