#include "host/framework/ops/native_calls.h"

namespace orvex::ops {

bridge::Value RegisterWinApi(bridge::CallContext&) { return bridge::Value::Null(); }
bridge::Value CallWinApi(bridge::CallContext&) { return bridge::Value::Null(); }

}  // namespace orvex::ops
