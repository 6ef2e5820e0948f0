/*
 * Turns the JSON text of the start-up description into a TPreloadConfig, and can say separately
 * why a text was refused. ParsePreloadConfig insists on the root object, "MainWindow" and its
 * "url"; the rest is optional, and the helpers write a field only when the member has the right
 * kind, so the struct's defaults survive unusable values. PreloadConfigProblem walks through the
 * same required members in the same order, so a change to one set of checks belongs in the other
 * as well.
 */
#include "host/core/startup/preload_config.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "host/core/log/log.h"
#include "host/core/text/outside_json.h"

namespace orvex {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kPreloadJsonName = "preload.json";

void ApplyInt(const Json& window, const char* member, std::int32_t& field) {
  const auto found = window.find(member);
  if (found == window.end()) return;
  // is_number_integer is true for unsigned values too, so this test must come first: read as
  // signed, 18446744073709551615 would turn into -1 and pass the range check. As it is, 2147483648
  // is dropped as one too large for the field.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      field = static_cast<std::int32_t>(value);
    }
  } else if (found->is_number_integer()) {
    const auto value = found->get<std::int64_t>();
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
      field = static_cast<std::int32_t>(value);
    }
  }
}

// A window cannot be empty: a size below one pixel is no size at all and
// keeps the default.
void ApplySize(const Json& window, const char* member, std::int32_t& field) {
  // Working on a copy keeps a refused value out of the field: with the default 800, a Width of 0
  // or -5 leaves 800.
  std::int32_t value = field;
  ApplyInt(window, member, value);
  if (value > 0) field = value;
}

void ApplyBool(const Json& window, const char* member, bool& field) {
  const auto found = window.find(member);
  if (found != window.end() && found->is_boolean()) field = found->get<bool>();
}

// A missing or wrongly typed level gives an empty list rather than an error; the array's order and
// duplicates are kept.
std::vector<std::string> ReadDiskFolders(const Json& root) {
  std::vector<std::string> folders;
  const auto disk = root.find("Disk");
  if (disk == root.end() || !disk->is_object()) return folders;
  const auto list = disk->find("Folders");
  if (list == disk->end() || !list->is_array()) return folders;
  for (const auto& item : *list) {
    if (item.is_string()) folders.push_back(item.get<std::string>());
  }
  return folders;
}

std::vector<std::string> ReadTrustedOrigins(const Json& root) {
  std::vector<std::string> origins;
  const auto bridge = root.find("Bridge");
  if (bridge == root.end() || !bridge->is_object()) return origins;
  const auto list = bridge->find("TrustedOrigins");
  if (list == bridge->end() || !list->is_array()) return origins;
  for (const auto& item : *list) {
    if (item.is_string()) origins.push_back(item.get<std::string>());
  }
  return origins;
}

// An absent member is passed over silently, while one of the wrong kind or form is logged; both
// give empty text, so reading goes on.
std::string ReadAppId(const Json& root) {
  const auto found = root.find("AppId");
  if (found == root.end()) return {};
  // The kind is tested first because get_ref throws when the value is not text.
  if (found->is_string() && IsValidAppId(found->get_ref<const std::string&>()))
    return found->get<std::string>();
  OutputDebugLine("preload.json AppId is not a valid application id; using the program's name");
  return {};
}

}  // namespace

bool IsValidAppId(std::string_view id) {
  // Spelled-out ASCII ranges do not depend on the locale and turn away the bytes of multi-byte
  // UTF-8 characters.
  const auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  // The empty test must precede front(), which needs a character to return. The rule for the first
  // character also keeps out "." and "..".
  if (id.empty() || id.size() > 128 || !alnum(id.front())) return false;
  for (char c : id)
    if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::optional<TPreloadConfig> ParsePreloadConfig(std::string_view json) {
  const Json root = ParseOutsideJson(json, kPreloadJsonName);
  if (!root.is_object()) return std::nullopt;  // also what a parse error gives
  const auto window = root.find("MainWindow");
  if (window == root.end() || !window->is_object()) return std::nullopt;
  const auto url = window->find("url");
  if (url == window->end() || !url->is_string()) return std::nullopt;

  TPreloadConfig config;
  config.Url = url->get<std::string>();
  const auto title = window->find("Title");
  if (title != window->end() && title->is_string()) config.Title = title->get<std::string>();
  ApplyInt(*window, "Left", config.Left);
  ApplyInt(*window, "Top", config.Top);
  ApplySize(*window, "Width", config.Width);
  ApplySize(*window, "Height", config.Height);
  ApplyBool(*window, "Center", config.Center);
  ApplyBool(*window, "Transparent", config.TransParent);
  config.DiskFolders = ReadDiskFolders(root);
  config.TrustedOrigins = ReadTrustedOrigins(root);
  config.BridgePermissions = ReadBridgePermissions(json);
  config.AppId = ReadAppId(root);
  ApplyBool(root, "Debug", config.Debug);
  ApplyBool(root, "ServeAtRoot", config.ServeAtRoot);
  if (const auto dev = root.find("DevServer"); dev != root.end() && dev->is_string())
    config.DevServer = dev->get<std::string>();
  return config;
}

// The try block covers only the plain parse; an error thrown by ParseOutsideJson further down
// reaches the caller.
std::string PreloadConfigProblem(std::string_view json) {
  try {
    // Parsed again, this time for the parser's words: it names the line,
    // the column and what it expected.
    const Json parsed = Json::parse(json.begin(), json.end());
    (void)parsed;
  } catch (const Json::parse_error& e) {
    std::string text = e.what();
    constexpr std::string_view kAt = "parse error at ";
    if (const auto at = text.find(kAt); at != std::string::npos) text.erase(0, at + kAt.size());
    return text;
  } catch (const std::exception& e) {
    return e.what();
  }
  const Json root = ParseOutsideJson(json, kPreloadJsonName);
  if (!root.is_object()) return "the text is not a JSON object";
  const auto window = root.find("MainWindow");
  if (window == root.end() || !window->is_object()) return "no \"MainWindow\" object";
  const auto url = window->find("url");
  if (url == window->end()) return "\"MainWindow\" has no \"url\"";
  if (!url->is_string()) return "\"MainWindow.url\" is not text";
  return {};
}

std::optional<TPreloadConfig> ParsePreloadConfig(std::span<const std::uint8_t> json) {
  return ParsePreloadConfig(
      std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
}

}  // namespace orvex
