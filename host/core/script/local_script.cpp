/*
 * Carries a local script call between the host and its helper: page arguments become a request,
 * requests and results become length-prefixed bytes, and a result becomes either a page value or
 * plain text. Encoders and decoders mirror each other field by field, so a change of order or
 * width must be made on both sides. Message decoding refuses short input and leftover bytes, while
 * frame reading leaves what follows in the buffer for the next call. The run limits come from
 * environment variables, with fixed fallbacks.
 */
#include "host/core/script/local_script.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/core/bridge/members.h"
#include "host/core/log/log.h"
#include "host/wire/script_conversions.h"

namespace orvex::script {
namespace {

using bridge::JSTYPE_STRING;

constexpr std::chrono::milliseconds kDefaultTimeLimit{10000};
constexpr std::uint64_t kDefaultMemoryLimitMb = 1024;

void AppendU32(std::string& out, uint32_t n) {
  // Lowest byte first, whatever the machine's own order: 258 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

void AppendText(std::string& out, std::string_view text) {
  AppendU32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

// Reads from the front of `bytes`; false when too few remain.
bool ReadU32(std::string_view& bytes, uint32_t& n) {
  if (bytes.size() < 4) return false;
  n = 0;
  // Without the unsigned char step, a byte of 0x80 or more could be sign-extended and set all the
  // higher bits.
  for (int i = 0; i < 4; ++i) n |= uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  bytes.remove_prefix(4);
  return true;
}

bool ReadText(std::string_view& bytes, std::string& text) {
  uint32_t size;
  // When the text itself is short, its length has already been consumed, so a caller must give up
  // rather than retry with the same view.
  if (!ReadU32(bytes, size) || bytes.size() < size) return false;
  text.assign(bytes.substr(0, size));
  bytes.remove_prefix(size);
  return true;
}

}  // namespace

std::optional<LocalScriptRequest> CallLocalScriptRequest(const bridge::CallContext& ctx) {
  if (!ctx.CheckParams({JSTYPE_STRING})) return std::nullopt;
  LocalScriptRequest request;
  request.script = ctx.ParamString(0);
  // Each longer signature is checked separately, so a text, a number and a text leave both the
  // expression and the language at their defaults.
  if (ctx.CheckParams({JSTYPE_STRING, JSTYPE_STRING})) request.expression = ctx.ParamString(1);
  if (ctx.CheckParams({JSTYPE_STRING, JSTYPE_STRING, JSTYPE_STRING}))
    request.language = ctx.ParamString(2);
  return request;
}

bool IsScriptLanguage(std::string_view language) {
  return bridge::NamesMatch(language, "JavaScript") || bridge::NamesMatch(language, "JScript");
}

std::string EncodeRequest(const LocalScriptRequest& request) {
  std::string out;
  AppendText(out, request.script);
  AppendText(out, request.expression);
  AppendText(out, request.language);
  return out;
}

std::optional<LocalScriptRequest> DecodeRequest(std::string_view bytes) {
  LocalScriptRequest request;
  // Fields are read in the order EncodeRequest wrote them, and bytes left after the third make the
  // whole request invalid.
  if (!ReadText(bytes, request.script) || !ReadText(bytes, request.expression) ||
      !ReadText(bytes, request.language) || !bytes.empty())
    return std::nullopt;
  return request;
}

std::string EncodeFrame(std::string_view message, std::uint8_t flags) {
  std::string out;
  out.reserve(kFrameHeaderSize + message.size());
  AppendU32(out, static_cast<uint32_t>(message.size()));
  out.push_back(static_cast<char>(flags));
  out.append(message);
  return out;
}

std::optional<Frame> TakeFrame(std::string& buffer, std::size_t maxMessage, bool& tooLarge) {
  tooLarge = false;
  std::string_view header(buffer);
  uint32_t size = 0;
  if (!ReadU32(header, size)) return std::nullopt;
  // Tested before waiting for the body, so an oversized message is refused from its first four
  // bytes instead of being collected. The buffer is left as it was.
  if (size > maxMessage) {
    tooLarge = true;
    return std::nullopt;
  }
  // A message "abc" makes a frame of 5 + 3 = 8 bytes; with 7 in the buffer nothing is removed, and
  // the caller tries again after reading more.
  if (buffer.size() < kFrameHeaderSize + size) return std::nullopt;
  Frame frame;
  frame.flags = static_cast<std::uint8_t>(buffer[4]);
  frame.message = buffer.substr(kFrameHeaderSize, size);
  buffer.erase(0, kFrameHeaderSize + size);
  return frame;
}

std::string EncodeResult(const ScriptResult& result) {
  std::string out;
  out.push_back(static_cast<char>(result.kind));
  out.push_back(result.boolean ? 1 : 0);
  char number[sizeof(double)];
  // The double travels in the machine's own byte order, unlike the lengths, so both ends must
  // share one number format. With an empty text a result takes 1 + 1 + 8 + 4 = 14 bytes.
  std::memcpy(number, &result.number, sizeof number);
  out.append(number, sizeof number);
  AppendText(out, result.text);
  return out;
}

std::optional<ScriptResult> DecodeResult(std::string_view bytes) {
  if (bytes.size() < 2 + sizeof(double)) return std::nullopt;
  ScriptResult result;
  const auto kind = static_cast<unsigned char>(bytes[0]);
  // Error must stay the last kind, because this bound is what keeps the cast within the
  // enumeration.
  if (kind > static_cast<unsigned char>(ScriptResult::Kind::Error)) return std::nullopt;
  result.kind = static_cast<ScriptResult::Kind>(kind);
  result.boolean = bytes[1] != 0;
  std::memcpy(&result.number, bytes.data() + 2, sizeof(double));
  bytes.remove_prefix(2 + sizeof(double));
  if (!ReadText(bytes, result.text) || !bytes.empty()) return std::nullopt;
  return result;
}

bridge::Value ToCallLocalScriptAnswer(const ScriptResult& result) {
  using Kind = ScriptResult::Kind;
  switch (result.kind) {
    case Kind::Undefined:
    case Kind::Null:
      return bridge::Value::Null();
    case Kind::Number: {
      // The engine the design used handed whole numbers that fit 32 bits
      // over as integers and everything else as doubles; both reach the
      // page as numbers, -0 as 0 like any integer.
      const double n = result.number;
      // NaN fails the first test and the infinities fail the range test, so the cast sees only
      // values an int32_t can hold: 7.0 becomes the integer 7, while 2147483648.0 stays a double.
      if (std::trunc(n) == n && n >= INT32_MIN && n <= INT32_MAX)
        return bridge::Value::Int(static_cast<int32_t>(n));
      return bridge::Value::Number(n);
    }
    case Kind::String:
    case Kind::BigInt:
      return bridge::Value::String(result.text);
    case Kind::Boolean:
      return bridge::Value::Bool(result.boolean);
    case Kind::Other:
      return bridge::Value::Undefined();
    case Kind::Error:
      // The one kind that leaves by exception; callers must be ready to catch it.
      throw std::runtime_error(result.text);
  }
  return bridge::Value::Undefined();
}

std::string ToExecuteLocalScriptText(const ScriptResult& result) {
  using Kind = ScriptResult::Kind;
  switch (result.kind) {
    case Kind::Undefined:
    case Kind::Null:
    case Kind::Error:
      return "";
    case Kind::Number:
      return bridge::NumberToString(result.number);
    case Kind::Boolean:
      return result.boolean ? "true" : "false";
    // Strings, BigInts and other values already carry their text form in the result.
    default:
      return result.text;
  }
}

std::chrono::milliseconds ScriptTimeLimit() {
  const char* text = std::getenv("ORVEX_SCRIPT_TIME_LIMIT_MS");
  if (text == nullptr) return kDefaultTimeLimit;
  long long ms = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, ms);
  // The whole text must be the number: "5000" gives five seconds, while "5000ms", " 5000", an
  // empty text and "0" fall back to the default.
  if (error != std::errc{} || stop != end || ms <= 0) {
    OutputDebugFmt("ORVEX_SCRIPT_TIME_LIMIT_MS [%s] is not a number of milliseconds; using %d ms",
                   text, static_cast<int>(kDefaultTimeLimit.count()));
    return kDefaultTimeLimit;
  }
  return std::chrono::milliseconds(ms);
}

std::uint64_t ScriptMemoryLimit() {
  const char* text = std::getenv("ORVEX_SCRIPT_MEMORY_LIMIT_MB");
  if (text == nullptr) return kDefaultMemoryLimitMb << 20;
  std::uint64_t mb = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, mb);
  // The upper bound keeps the shift by 20 from losing high bits; a minus sign already fails the
  // unsigned parse. A value of 512 gives 536870912 bytes.
  if (error != std::errc{} || stop != end || mb == 0 || mb > (UINT64_MAX >> 20)) {
    OutputDebugFmt("ORVEX_SCRIPT_MEMORY_LIMIT_MB [%s] is not a number of megabytes; using %u MB",
                   text, static_cast<unsigned>(kDefaultMemoryLimitMb));
    return kDefaultMemoryLimitMb << 20;
  }
  return mb << 20;
}

}  // namespace orvex::script
