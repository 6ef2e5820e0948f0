#pragma once
// A host that was killed leaves its private bridge folder behind. The next
// one clears such folders away at start: only folders of this user named like
// ours, only when nobody listens on the socket inside, never through a
// symbolic link.
#include <string>

namespace orvex {

inline constexpr char kBridgeFolderPrefix[] = "orvex-bridge-";

// Removes the stale bridge folders directly inside `base`; returns how many.
int RemoveStaleBridgeFolders(const std::string& base);

}  // namespace orvex
