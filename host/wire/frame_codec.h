#pragma once
// Building and reading the frames of protocol.h. Writers append to a
// caller-owned buffer so a connection reuses one allocation for every call;
// readers hand out views into the frame they read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/wire/protocol.h"
#include "host/wire/value.h"

namespace orvex::bridge {

// ---- writing -------------------------------------------------------------

// Starts a frame of `type` at the end of `out`; returns its start offset for
// EndFrame, which fills in the length.
size_t BeginFrame(std::string& out, FrameType type);
void EndFrame(std::string& out, size_t start);

void PutU8(std::string& out, uint8_t v);
void PutU16(std::string& out, uint16_t v);
void PutU32(std::string& out, uint32_t v);
void PutU64(std::string& out, uint64_t v);
void PutF64(std::string& out, double v);
void PutText(std::string& out, std::string_view text);
void PutValue(std::string& out, const ValueView& v);

void AppendHello(std::string& out, uint32_t version, uint32_t pid, std::string_view token);
// The call header; the caller then puts `argc` values and ends the frame.
size_t BeginCall(std::string& out, uint64_t page, CallKind kind, std::string_view name,
                 uint16_t argc);
void AppendReply(std::string& out, const ValueView& v);
// The frame that starts at `start` in `out` is longer than the peer takes
// (kMaxFrameLength): sent, it would make the peer take this end for broken.
bool FrameTooLong(const std::string& out, size_t start);
// `whenIdle` (with `wantsDone`): the page is not inside a call, so the
// extension runs the script once no call of its process is open, and then
// answers EvalDone.
void AppendEval(std::string& out, uint32_t id, uint64_t page, bool wantsDone,
                std::string_view script, bool whenIdle = false);
void AppendEvalDone(std::string& out, uint32_t id);
void AppendPageEvent(std::string& out, FrameType type,
                     uint64_t page);  // PageAttached / PageDetached / DocumentReady

// ---- reading -------------------------------------------------------------

struct HelloFrame {
  uint32_t version = 0;
  uint32_t pid = 0;
  std::string_view token;
};
struct CallFrame {
  uint64_t page = 0;
  CallKind kind = CallKind::Function;
  std::string_view name;
  std::vector<ValueView>* args = nullptr;  // filled; reused between calls
};
struct EvalFrame {
  uint32_t id = 0;
  uint64_t page = 0;
  bool wantsDone = false;
  bool whenIdle = false;
  std::string_view script;
};

// Each takes the payload (the bytes after the type) and answers false when it
// is malformed: short, too long, or holding an unknown kind.
bool DecodeHello(std::string_view payload, HelloFrame& out);
bool DecodeCall(std::string_view payload, CallFrame& out);
bool DecodeReply(std::string_view payload, ValueView& out);
bool DecodeEval(std::string_view payload, EvalFrame& out);
bool DecodeEvalDone(std::string_view payload, uint32_t& id);
bool DecodePageEvent(std::string_view payload, uint64_t& page);

}  // namespace orvex::bridge
