#pragma once
// File calls: IO's operations on files, folders and JSON documents.
#include "host/core/bridge/members.h"

namespace orvex::ops {

void AddFileOperations(bridge::Dispatcher& io);

}  // namespace orvex::ops
