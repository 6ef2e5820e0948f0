#pragma once
// The page-level functions and global properties of the bridge.
#include "host/core/bridge/members.h"

namespace orvex {

void RegisterPageMembers(bridge::BridgeMembers& members);

}  // namespace orvex
