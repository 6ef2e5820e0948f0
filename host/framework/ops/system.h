#pragma once
// System calls: SYS's system queries, dialogs, image sizes, known folders,
// addresses opened in the user's programs.
#include "host/core/bridge/members.h"

namespace orvex::ops {

void AddSystemOperations(bridge::Dispatcher& sys);

}  // namespace orvex::ops
