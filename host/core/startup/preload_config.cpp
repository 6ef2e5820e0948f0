#include "host/core/startup/preload_config.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace orvex {
namespace {

using Json = nlohmann::json;

void ApplyInt(const Json& window, const char* member, std::int32_t& field) {
  const auto found = window.find(member);
  if (found == window.end()) return;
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

void ApplyBool(const Json& window, const char* member, bool& field) {
  const auto found = window.find(member);
  if (found != window.end() && found->is_boolean()) field = found->get<bool>();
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

}  // namespace

std::optional<TPreloadConfig> ParsePreloadConfig(std::string_view json) {
  const Json root = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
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
  ApplyInt(*window, "Width", config.Width);
  ApplyInt(*window, "Height", config.Height);
  ApplyBool(*window, "Center", config.Center);
  ApplyBool(*window, "Transparent", config.TransParent);
  config.TrustedOrigins = ReadTrustedOrigins(root);
  config.BridgePermissions = ReadBridgePermissions(json);
  return config;
}

std::optional<TPreloadConfig> ParsePreloadConfig(std::span<const std::uint8_t> json) {
  return ParsePreloadConfig(
      std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
}

}  // namespace orvex
