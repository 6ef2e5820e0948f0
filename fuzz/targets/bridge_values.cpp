// Tagged values as pages pass them through the bridge, and the script
// conversions members apply to them: a page chooses every byte of a value.
// Beside not crashing, the conversions must agree with themselves: a number
// written as text reads back as the same number, text in valid UTF-8 survives
// UTF-16 and JSON unchanged.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/wire/frame_codec.h"
#include "host/wire/script_conversions.h"
#include "host/wire/utf16.h"
#include "host/wire/utf8.h"
#include "host/wire/value.h"

namespace {

using namespace orvex::bridge;

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const orvex::Utf8Sequence seq = orvex::DecodeUtf8(text, pos);
    if (!seq.valid) return false;
    ORVEX_FUZZ_CHECK(seq.length >= 1 && pos + seq.length <= text.size());
    std::string again;
    orvex::AppendUtf8(again, seq.codePoint);
    ORVEX_FUZZ_CHECK(again == text.substr(pos, seq.length));
    pos += seq.length;
  }
  return true;
}

void CheckText(std::string_view text) {
  std::u16string units;
  orvex::Utf8ToUtf16(text, units);
  std::string back;
  orvex::AppendUtf16AsUtf8(back, units.data(), units.size());
  const bool valid = IsValidUtf8(text);
  // Leniency must still give valid UTF-8 ...
  ORVEX_FUZZ_CHECK(IsValidUtf8(back));
  if (!valid) return;
  // ... and lose nothing of text that was valid already.
  ORVEX_FUZZ_CHECK(back == text);
  std::string json;
  AppendJsonString(json, text);
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  ORVEX_FUZZ_CHECK(parsed.is_string());
  ORVEX_FUZZ_CHECK(parsed.get<std::string>() == text);
  const double n = StringToNumber(text);
  (void)ToInt32(n);
}

void CheckNumber(double n) {
  const std::string text = NumberToString(n);
  const double back = StringToNumber(text);
  if (std::isnan(n)) {
    ORVEX_FUZZ_CHECK(text == "NaN" && std::isnan(back));
  } else {
    ORVEX_FUZZ_CHECK(back == n);
  }
  std::string json;
  AppendJsonNumber(json, n);
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  ORVEX_FUZZ_CHECK(!parsed.is_discarded());
  if (std::isfinite(n)) ORVEX_FUZZ_CHECK(parsed.is_number() && parsed.get<double>() == n);
}

}  // namespace

ORVEX_FUZZ_TARGET("bridge_values") {
  // The input is one value as it stands in a frame.
  const std::string payload(reinterpret_cast<const char*>(data), size);
  ValueView value;
  if (DecodeReply(payload, value)) {
    (void)ToString(value);
    (void)ToNumber(value);
    (void)ToInt32(value);
    (void)ToBoolean(value);
    if (value.kind == ValueKind::Number) CheckNumber(value.number);
    if (!value.text.empty()) CheckText(value.text);
    return 0;
  }
  // Anything else: as text, and its first eight bytes as a number.
  CheckText(payload);
  if (size >= sizeof(double)) {
    double n;
    std::memcpy(&n, data, sizeof n);
    CheckNumber(n);
  }
  return 0;
}
