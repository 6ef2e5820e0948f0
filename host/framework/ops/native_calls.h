#pragma once
// Native calls: functions of shared libraries that a page registers by name
// and then calls with script values.
#include "host/core/bridge/members.h"

namespace orvex::ops {

bridge::Value RegisterWinApi(bridge::CallContext& ctx);
bridge::Value CallWinApi(bridge::CallContext& ctx);

}  // namespace orvex::ops
