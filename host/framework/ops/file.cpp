#include "host/framework/ops/file.h"

namespace orvex::ops {

void AddFileOperations(bridge::Dispatcher&) {}

}  // namespace orvex::ops
