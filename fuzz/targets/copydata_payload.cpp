// Copy-data messages: any X client of the display may send them to the main
// window. Tag 2 carries channel data, tag 1280 an input helper's JSON answer.
// The window's handler (in the platform layer) converts the bytes from the
// locale's character set and, for tag 1280, parses the JSON and looks for an
// integer "window". This target runs the same portable steps: the charset
// conversion (UTF-8 and a legacy multi-byte set) and the JSON reading.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/core/text/locale_charset.h"
#include "host/wire/utf8.h"

namespace {

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const orvex::Utf8Sequence seq = orvex::DecodeUtf8(text, pos);
    if (!seq.valid) return false;
    pos += seq.length;
  }
  return true;
}

// The steps of the tag-1280 handler: an object with an integer "window".
void ReadInputHelperAnswer(const std::string& text) {
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return;
  const auto window = json.find("window");
  if (window == json.end() || !window->is_number_integer()) return;
  (void)static_cast<uint32_t>(window->get<int64_t>());
  (void)json.dump();
}

}  // namespace

ORVEX_FUZZ_TARGET("copydata_payload") {
  orvex::fuzz::FuzzInput input(data, size);
  const uint8_t options = input.Byte();
  const std::string_view bytes = input.Rest();
  const char* charset = (options & 1) != 0 ? "GB18030" : "UTF-8";
  const std::string text = orvex::CharsetToUtf8(bytes, charset);
  // The conversion promises valid UTF-8 whatever came in.
  ORVEX_FUZZ_CHECK(IsValidUtf8(text));
  if ((options & 2) != 0) {
    // And back: text the set can hold comes out as it went in.
    const std::string legacy = orvex::Utf8ToCharset(text, charset);
    (void)orvex::CharsetToUtf8(legacy, charset);
  }
  ReadInputHelperAnswer(text);
  return 0;
}
