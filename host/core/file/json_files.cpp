/*
 * Converts between JSON text and ordered values, and loads and saves them as files. Loading reads
 * the whole file, trims it, and parses it under a depth limit; unreadable, blank, "{}" and invalid
 * input all come back as none. Saving makes the folder first, then hands the compact text to the
 * whole-file replacement.
 */
#include "host/core/file/json_files.h"

#include "host/core/file/file_paths.h"
#include "host/core/file/replace_file.h"
#include "host/core/file/text_files.h"
#include "host/core/log/log.h"
#include "host/core/text/outside_json.h"

namespace orvex::file {
namespace {

bool IsEmptyObjectText(std::string_view text) { return text == "{}"; }

}  // namespace

std::optional<nlohmann::ordered_json> ParseJsonText(std::string_view text) {
  // The parser would skip a leading mark; the format does not allow one.
  if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) return std::nullopt;
  // Runs before the parse, so a value nested too deeply is never built.
  if (JsonNestsDeeperThan(text, kMaxJsonDepth)) return std::nullopt;
  // A number too large for a double is read as null, as start-up reads it.
  const auto rewritten = NullOverflowingNumbers(text);
  // From here text views the string held by rewritten, which must stay alive until the parse is
  // done.
  if (rewritten) text = *rewritten;
  auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr,
                                             /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string CompactJsonText(const nlohmann::ordered_json& value) {
  // The -1 keeps the text on one line. Without the replace handler, a string with invalid UTF-8
  // would make dump throw.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string_view TrimJsonText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

std::optional<nlohmann::ordered_json> JsonObjectOfText(std::string_view text) {
  text = TrimJsonText(text);
  if (text.empty() || IsEmptyObjectText(text)) return std::nullopt;
  auto value = ParseJsonText(text);
  if (!value) return std::nullopt;
  // So "[1]" throws, while the broken "[1" has already returned none above.
  if (!value->is_object()) throw NotAJsonObject("JSON root is not an object");
  return value;
}

std::optional<nlohmann::ordered_json> LoadJSONObject(const std::string& path) {
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const std::exception&) {
    // A reading error counts as an empty file.
    return std::nullopt;
  }
  // Kept outside the try: NotAJsonObject is a std::exception too, and the catch above would turn
  // it into none.
  return JsonObjectOfText(text);
}

bool SaveJSONToFile(const nlohmann::ordered_json& value, const std::string& path) {
  const std::string folder = FolderOf(path);
  if (!ForceDirectories(folder)) {
    OutputDebugErrorFmt("Can not create dir %s", folder);
    return false;
  }
  try {
    ReplaceFileContents(path, CompactJsonText(value));
    return true;
  } catch (const std::exception& e) {
    OutputDebugError(std::string("Json2File:") + e.what());
  }
  return false;
}

}  // namespace orvex::file
