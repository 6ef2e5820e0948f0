#include "host/framework/ops/system.h"

namespace orvex::ops {

void AddSystemOperations(bridge::Dispatcher&) {}

}  // namespace orvex::ops
