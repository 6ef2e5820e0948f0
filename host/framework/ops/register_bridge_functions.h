#pragma once
// The bridge's members as pages see them, defined in one ordered table.
#include <functional>

#include "host/core/bridge/members.h"

namespace orvex {

struct BridgeFunctionExtras {
  // Added to SYS after the program's own operations; test hosts use it for
  // operations only a test needs.
  std::function<void(bridge::Dispatcher& sys)> systemOperations;
};

// Defines every global function, property and dispatcher of the bridge, in
// the order pages expect. Called once at start-up, before the first window.
void RegisterBridgeFunctions(const BridgeFunctionExtras& extras = {});

}  // namespace orvex
