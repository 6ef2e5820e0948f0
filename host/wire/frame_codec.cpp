/*
 * Turns typed fields into length-prefixed binary frames and back. Writers append to the caller's
 * string: BeginFrame leaves a four-byte hole for the length, the Put functions add the fields, and
 * EndFrame fills the hole. The decoders run a bounds-checked Reader over a payload already
 * stripped of length and type, and accept it only when the fields use up every byte. Text they
 * return points into that payload, which must outlive the decoded frame.
 */
#include "host/wire/frame_codec.h"

#include <cstring>

namespace orvex::bridge {
namespace {

// The width on the wire is the width of T, so a changed field type changes the format. A uint16_t
// 0x1234 goes out as the bytes 34 12.
template <typename T>
void PutRaw(std::string& out, T v) {
  // Little endian on the wire; every platform we build for is little endian,
  // but spell it out so the format does not depend on that.
  char bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
  out.append(bytes, sizeof(T));
}

// Reads fields in order from a view it does not own. A failed read may already have moved the
// position (Text consumes its length first), so decoding stops at the first false.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  size_t Left() const { return data_.size() - pos_; }

  template <typename T>
  bool Raw(T& v) {
    if (data_.size() - pos_ < sizeof(T)) return false;
    uint64_t acc = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more would be sign-extended where char
    // is signed and would set all the higher bits.
    for (size_t i = 0; i < sizeof(T); ++i)
      acc |= static_cast<uint64_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    v = static_cast<T>(acc);
    pos_ += sizeof(T);
    return true;
  }
  bool F64(double& v) {
    uint64_t bits;
    if (!Raw(bits)) return false;
    std::memcpy(&v, &bits, sizeof v);
    return true;
  }
  bool Text(std::string_view& v) {
    uint32_t len;
    // Comparing with what is left, instead of adding len to pos_, cannot wrap however large the
    // length the peer claims.
    if (!Raw(len) || data_.size() - pos_ < len) return false;
    v = data_.substr(pos_, len);
    pos_ += len;
    return true;
  }
  // The kind is checked before it becomes an enum value. Objects and arrays travel as text, just
  // like strings.
  bool Value(ValueView& v) {
    uint8_t kind;
    if (!Raw(kind) || kind > kMaxValueKind) return false;
    v = ValueView{};
    v.kind = static_cast<ValueKind>(kind);
    switch (v.kind) {
      case ValueKind::Undefined:
      case ValueKind::Null:
        return true;
      case ValueKind::Number:
        return F64(v.number);
      case ValueKind::Boolean: {
        uint8_t b;
        if (!Raw(b)) return false;
        v.boolean = b != 0;
        return true;
      }
      case ValueKind::String:
      case ValueKind::Object:
      case ValueKind::Array:
        return Text(v.text);
    }
    return false;
  }
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace

size_t BeginFrame(std::string& out, FrameType type) {
  const size_t start = out.size();
  PutU32(out, 0);
  PutU8(out, static_cast<uint8_t>(type));
  return start;
}

// The four length bytes are not counted, but the type byte is: a page event takes 13 bytes in the
// buffer and has length 9. A frame must have been begun at `start`, or the subtraction wraps.
bool FrameTooLong(const std::string& out, size_t start) {
  return out.size() - start - 4 > static_cast<size_t>(kMaxFrameLength);
}

void EndFrame(std::string& out, size_t start) {
  // The cast keeps only 32 bits, which is why FinishCall asks FrameTooLong before it ends a call
  // frame.
  const auto len = static_cast<uint32_t>(out.size() - start - 4);
  for (size_t i = 0; i < 4; ++i) out[start + i] = static_cast<char>((len >> (8 * i)) & 0xFF);
}

void PutU8(std::string& out, uint8_t v) { out += static_cast<char>(v); }
void PutU16(std::string& out, uint16_t v) { PutRaw(out, v); }
void PutU32(std::string& out, uint32_t v) { PutRaw(out, v); }
void PutU64(std::string& out, uint64_t v) { PutRaw(out, v); }
void PutF64(std::string& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutRaw(out, bits);
}
void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

void PutValue(std::string& out, const ValueView& v) {
  PutU8(out, static_cast<uint8_t>(v.kind));
  switch (v.kind) {
    case ValueKind::Undefined:
    case ValueKind::Null:
      break;
    case ValueKind::Number:
      PutF64(out, v.number);
      break;
    case ValueKind::Boolean:
      PutU8(out, v.boolean ? 1 : 0);
      break;
    case ValueKind::String:
    case ValueKind::Object:
    case ValueKind::Array:
      PutText(out, v.text);
      break;
  }
}

void AppendHello(std::string& out, uint32_t version, uint32_t pid, std::string_view token) {
  const size_t start = BeginFrame(out, FrameType::Hello);
  PutU32(out, version);
  PutU32(out, pid);
  PutText(out, token);
  EndFrame(out, start);
}

// Leaves the frame open. The count goes out ahead of the values, so exactly `argc` of them must
// follow: with fewer DecodeCall runs out of bytes, with more it fails the AtEnd check.
size_t BeginCall(std::string& out, uint64_t page, CallKind kind, std::string_view name,
                 uint16_t argc) {
  const size_t start = BeginFrame(out, FrameType::Call);
  PutU64(out, page);
  PutU8(out, static_cast<uint8_t>(kind));
  PutText(out, name);
  PutU16(out, argc);
  return start;
}

void AppendReply(std::string& out, const ValueView& v) {
  const size_t start = BeginFrame(out, FrameType::Reply);
  PutValue(out, v);
  EndFrame(out, start);
}

void AppendEval(std::string& out, uint32_t id, uint64_t page, bool wantsDone,
                std::string_view script, bool whenIdle) {
  const size_t start = BeginFrame(out, FrameType::Eval);
  PutU32(out, id);
  PutU64(out, page);
  // One byte carries both flags: 0 for no answer, 1 for an answer to script run at once, 2 for an
  // answer once idle. `whenIdle` without `wantsDone` is sent as 0 and so is lost.
  PutU8(out, wantsDone ? (whenIdle ? 2 : 1) : 0);
  PutText(out, script);
  EndFrame(out, start);
}

void AppendEvalDone(std::string& out, uint32_t id) {
  const size_t start = BeginFrame(out, FrameType::EvalDone);
  PutU32(out, id);
  EndFrame(out, start);
}

void AppendPageEvent(std::string& out, FrameType type, uint64_t page) {
  const size_t start = BeginFrame(out, type);
  PutU64(out, page);
  EndFrame(out, start);
}

bool DecodeHello(std::string_view payload, HelloFrame& out) {
  Reader r(payload);
  return r.Raw(out.version) && r.Raw(out.pid) && r.Text(out.token) && r.AtEnd();
}

// The caller must point out.args at a vector first. After a false return the vector may be partly
// filled.
bool DecodeCall(std::string_view payload, CallFrame& out) {
  Reader r(payload);
  uint8_t kind;
  uint16_t argc;
  if (!r.Raw(out.page) || !r.Raw(kind) || kind > static_cast<uint8_t>(CallKind::Setter) ||
      !r.Text(out.name) || !r.Raw(argc))
    return false;
  out.kind = static_cast<CallKind>(kind);
  // Every value takes at least its kind byte, so a count the payload cannot
  // hold is refused before room is made for it.
  if (argc > r.Left()) return false;
  // Resizing keeps the capacity of earlier calls; Value resets each element, so nothing old shows
  // through.
  out.args->resize(argc);
  for (auto& arg : *out.args)
    if (!r.Value(arg)) return false;
  return r.AtEnd();
}

bool DecodeReply(std::string_view payload, ValueView& out) {
  Reader r(payload);
  return r.Value(out) && r.AtEnd();
}

bool DecodeEval(std::string_view payload, EvalFrame& out) {
  Reader r(payload);
  uint8_t wants;
  if (!r.Raw(out.id) || !r.Raw(out.page) || !r.Raw(wants) || !r.Text(out.script)) return false;
  if (wants > 2) return false;
  out.wantsDone = wants != 0;
  out.whenIdle = wants == 2;
  return r.AtEnd();
}

bool DecodeEvalDone(std::string_view payload, uint32_t& id) {
  Reader r(payload);
  return r.Raw(id) && r.AtEnd();
}

bool DecodePageEvent(std::string_view payload, uint64_t& page) {
  Reader r(payload);
  return r.Raw(page) && r.AtEnd();
}

}  // namespace orvex::bridge
