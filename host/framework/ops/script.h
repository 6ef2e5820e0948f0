#pragma once
// Local scripts: CallLocalScript and SYS's script evaluation, each in a
// fresh script context of its own.
#include "host/core/bridge/members.h"

namespace orvex::ops {

bridge::Value CallLocalScript(bridge::CallContext& ctx);
void AddScriptOperations(bridge::Dispatcher& sys);

}  // namespace orvex::ops
