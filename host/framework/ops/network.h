#pragma once
// Network calls: NET's downloads and their file operations.
#include "host/core/bridge/members.h"

namespace orvex::ops {

void AddNetworkOperations(bridge::Dispatcher& net);

}  // namespace orvex::ops
