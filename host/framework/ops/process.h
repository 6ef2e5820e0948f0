#pragma once
// The process runner: SYS's operations that start programs, stream their
// output to the page and end them.
#include "host/core/bridge/members.h"

namespace orvex::ops {

void AddProcessOperations(bridge::Dispatcher& sys);

}  // namespace orvex::ops
