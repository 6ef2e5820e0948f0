/*
 * Extracts the per-origin member lists from the preload JSON, answering an empty list for
 * malformed text or an unexpected shape instead of throwing.
 */
#include "host/core/startup/bridge_permissions.h"

#include <nlohmann/json.hpp>

namespace orvex {

BridgePermissionList ReadBridgePermissions(std::string_view preloadJson) {
  using Json = nlohmann::json;
  BridgePermissionList list;
  // With exceptions switched off, bad JSON gives a discarded value, which the object test rejects.
  const Json root = Json::parse(preloadJson.begin(), preloadJson.end(), nullptr, false);
  if (!root.is_object()) return list;
  const auto bridge = root.find("Bridge");
  if (bridge == root.end() || !bridge->is_object()) return list;
  const auto permissions = bridge->find("Permissions");
  if (permissions == bridge->end() || !permissions->is_object()) return list;
  for (const auto& [origin, members] : permissions->items()) {
    if (!members.is_array()) continue;
    std::vector<std::string> names;
    for (const auto& item : members)
      if (item.is_string()) names.push_back(item.get<std::string>());
    // An origin whose array holds no strings still gets an entry, with no names.
    list.emplace_back(origin, std::move(names));
  }
  return list;
}

}  // namespace orvex
