#pragma once
// Notices between windows and programs: CHANNEL's and EXTEND's operations and
// PROJECT, which hands a call to the project module whole.
#include "host/core/bridge/members.h"

namespace orvex::ops {

void AddChannelOperations(bridge::Dispatcher& channel);
void AddExtendOperations(bridge::Dispatcher& extend);
bridge::Value Project(bridge::CallContext& ctx);

}  // namespace orvex::ops
