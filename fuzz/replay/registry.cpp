/*
 * Collects the targets that register themselves during static initialization and finds them by
 * name for the replay test.
 */
#include "fuzz/replay/registry.h"

#include <algorithm>

namespace orvex::fuzz {

std::vector<RegisteredTarget>& RegisteredTargets() {
  // Built on first call, so registrations from other source files can run in any order.
  static std::vector<RegisteredTarget> targets;
  return targets;
}

TargetRegistration::TargetRegistration(const char* name, TargetFunction run) {
  auto& targets = RegisteredTargets();
  targets.push_back({name, run});
  std::sort(targets.begin(), targets.end(),
            [](const RegisteredTarget& a, const RegisteredTarget& b) {
              // The view compares characters; two bare pointers would compare addresses.
              return std::string_view(a.name) < b.name;
            });
}

// The pointer goes stale if another target registers.
const RegisteredTarget* FindTarget(std::string_view name) {
  for (const auto& target : RegisteredTargets())
    if (name == target.name) return &target;
  return nullptr;
}

}  // namespace orvex::fuzz
