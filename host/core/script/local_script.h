#pragma once
// Local scripts: a page hands the host a script, an expression and a
// language; a separate helper program evaluates them in a fresh JavaScript
// engine and sends back the expression's value, classified, over a pipe.
// This is what both ends share: the request, the result, their byte form,
// and how a result becomes the page's answer.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/bridge/call_context.h"
#include "host/wire/value.h"

namespace orvex::script {

struct LocalScriptRequest {
  std::string script;
  std::string expression = "Result";
  std::string language = "JavaScript";
};

// CallLocalScript's arguments: none when the script is not a string; the
// expression only when the first two are strings, the language only when
// the first three are.
std::optional<LocalScriptRequest> CallLocalScriptRequest(const bridge::CallContext& ctx);

// "JavaScript" and "JScript", without regard to ASCII case.
bool IsScriptLanguage(std::string_view language);

// The expression's value as the helper classifies it.
struct ScriptResult {
  enum class Kind : uint8_t {
    Undefined,  // also what a failed run answers through Error
    Null,
    Number,
    String,
    Boolean,
    BigInt,  // `text` holds its decimal form
    Other,   // objects, functions, symbols
    Error,   // `text` holds the message
  };
  Kind kind = Kind::Undefined;
  double number = 0;
  bool boolean = false;
  // Strings: the string; BigInt: decimal; Error: the message; every other
  // kind: the value's ToString, empty when that throws.
  std::string text;
};

// The byte forms of one request and one result. Decoding answers none for
// bytes that are not exactly one well-formed message.
std::string EncodeRequest(const LocalScriptRequest& request);
std::optional<LocalScriptRequest> DecodeRequest(std::string_view bytes);
std::string EncodeResult(const ScriptResult& result);
std::optional<ScriptResult> DecodeResult(std::string_view bytes);

// The helper stays running between calls, so requests and answers travel as
// frames on its pipes: a 32-bit little-endian length, a flags byte, then the
// message. An answer flagged kRetiring is the helper's last: it ends after
// sending it (its memory has grown) and the host starts a fresh one.
inline constexpr std::uint8_t kRetiring = 1;
inline constexpr std::size_t kFrameHeaderSize = 5;
std::string EncodeFrame(std::string_view message, std::uint8_t flags = 0);
// Takes one whole frame from the front of `buffer`. None while the frame is
// incomplete; `tooLarge` is set (and none answered) as soon as the header
// announces a message over `maxMessage` bytes.
struct Frame {
  std::uint8_t flags = 0;
  std::string message;
};
std::optional<Frame> TakeFrame(std::string& buffer, std::size_t maxMessage, bool& tooLarge);

// The largest answer a script may give (its encoded result): a page that
// asks for more gets an error instead, and neither the helper's pipe nor the
// host's memory carries it.
inline constexpr std::size_t kMaxScriptAnswerBytes = std::size_t{16} << 20;

// CallLocalScript's answer: whole numbers in the 32-bit range as integers,
// other numbers as doubles, BigInt as its decimal text, strings, truth
// values, null and undefined as null, anything else undefined. An error
// throws std::runtime_error with its message.
bridge::Value ToCallLocalScriptAnswer(const ScriptResult& result);

// "ExecuteLocalScript"'s answer: the value as text; null, undefined and any
// error give the empty text.
std::string ToExecuteLocalScriptText(const ScriptResult& result);

// How long a script may run before it is stopped: ORVEX_SCRIPT_TIME_LIMIT_MS
// when it holds a positive number of milliseconds, else 10 s.
std::chrono::milliseconds ScriptTimeLimit();

// How much memory the helper may hold (its resident set) before it is
// stopped: ORVEX_SCRIPT_MEMORY_LIMIT_MB megabytes when it holds a positive
// whole number, else 1 GiB. In bytes.
std::uint64_t ScriptMemoryLimit();

}  // namespace orvex::script
