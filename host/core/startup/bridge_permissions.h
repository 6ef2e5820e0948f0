#pragma once
// preload.json's "Bridge.Permissions": for each origin, the bridge members
// its pages may use (see host/core/bridge/member_permissions.h for the
// patterns). Members that are not a list of texts are left out, as are
// items that are not text.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex {

using BridgePermissionList = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Read from the whole preload.json text; empty when it has no such object.
BridgePermissionList ReadBridgePermissions(std::string_view preloadJson);

}  // namespace orvex
