// Files a page names can hold anything: IO's JSON documents and NET's
// text files, decoded by their byte-order mark.
#include <string_view>

#include "fuzz/support/fuzz_target.h"
#include "host/core/file/json_files.h"
#include "host/core/file/text_files.h"

ORVEX_FUZZ_TARGET("file_text") {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    if (const auto object = orvex::file::JsonObjectOfText(bytes)) {
      ORVEX_FUZZ_CHECK(object->is_object());
      // What ReadJsonFile answers reads back as the same object.
      const std::string text = orvex::file::CompactJsonText(*object);
      const auto again = orvex::file::ParseJsonText(text);
      ORVEX_FUZZ_CHECK(again && again->is_object());
      ORVEX_FUZZ_CHECK(orvex::file::CompactJsonText(*again) == text);
    }
  } catch (const orvex::file::NotAJsonObject&) {
    // Valid JSON that is no object: the operation answers null, by design.
  }
  const std::string decoded = orvex::file::DecodeByByteOrderMark(bytes);
  // UTF-16 text gives at most three bytes of UTF-8 per unit after the mark.
  if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF"))
    ORVEX_FUZZ_CHECK(decoded.size() <= (bytes.size() - 2) / 2 * 3 + 3);
  return 0;
}
