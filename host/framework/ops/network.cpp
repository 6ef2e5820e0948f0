#include "host/framework/ops/network.h"

namespace orvex::ops {

void AddNetworkOperations(bridge::Dispatcher&) {}

}  // namespace orvex::ops
