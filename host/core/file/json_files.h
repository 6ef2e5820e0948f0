#pragma once
// IO's JSON documents: one JSON value per file, compact UTF-8 without a
// byte-order mark, members in the order they were written (ordered_json).
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvex::file {

// Deeper nesting is refused as if it were no JSON: writing a value back out
// recurses once per level.
inline constexpr int kMaxJsonDepth = 1000;

// The file holds valid JSON that is not an object.
class NotAJsonObject : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of a JSON text, or none when it is not valid JSON (or nests
// deeper than kMaxJsonDepth).
std::optional<nlohmann::ordered_json> ParseJsonText(std::string_view text);

// Compact text of a value; bytes in strings that are not UTF-8 become U+FFFD.
std::string CompactJsonText(const nlohmann::ordered_json& value);

// The trimmed text of a JSON file as LoadJSONObject sees it: blanks and
// control characters (bytes up to 0x20) cut from both ends.
std::string_view TrimJsonText(std::string_view text);

// The object in the file, or none when the file cannot be read, is empty or
// blank, holds "{}" (any case) or is not valid JSON. Valid JSON that is not
// an object throws NotAJsonObject. A byte-order mark is not skipped.
std::optional<nlohmann::ordered_json> LoadJSONObject(const std::string& path);
// The same rules over text already read.
std::optional<nlohmann::ordered_json> JsonObjectOfText(std::string_view text);

// Writes any JSON value as compact text, replacing the file whole. Creates
// missing folders ("Can not create dir %s" when that fails); a failure while
// writing traces "Json2File:" and the message. True when written.
bool SaveJSONToFile(const nlohmann::ordered_json& value, const std::string& path);

}  // namespace orvex::file
