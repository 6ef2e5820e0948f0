#pragma once
// The fuzz targets compiled into the replay program, by name.
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_target.h"

namespace orvex::fuzz {

// Sorted by name; filled while the program starts.
std::vector<RegisteredTarget>& RegisteredTargets();
const RegisteredTarget* FindTarget(std::string_view name);

}  // namespace orvex::fuzz
