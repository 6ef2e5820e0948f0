#include "host/framework/ops/script.h"

namespace orvex::ops {

bridge::Value CallLocalScript(bridge::CallContext&) { return bridge::Value::Null(); }

void AddScriptOperations(bridge::Dispatcher&) {}

}  // namespace orvex::ops
