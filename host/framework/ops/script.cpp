#include "host/framework/ops/script.h"

namespace orvex::ops {

bridge::Value CallLocalScript(bridge::CallContext&) { return bridge::Value::Null(); }

// Local scripts are not built yet; until then "ExecuteLocalScript" answers
// the empty text.
void AddScriptOperations(bridge::Dispatcher& sys) {
  sys.Add("ExecuteLocalScript", [](bridge::CallContext&) { return bridge::Value::String(""); });
}

}  // namespace orvex::ops
