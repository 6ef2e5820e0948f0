#include "host/framework/ops/process.h"

namespace orvex::ops {

void AddProcessOperations(bridge::Dispatcher&) {}

}  // namespace orvex::ops
