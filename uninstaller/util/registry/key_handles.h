#pragma once
// The process-wide table behind registry key handles. A handle is a number
// naming an entry; the entry says which hive and key it stands for and what
// its access mask allows. Unknown handles find nothing.
#include <cstdint>
#include <optional>

#include "uninstaller/util/registry/hive_store.h"
#include "uninstaller/util/registry/registry.h"

namespace orvex::util {

struct OpenKey {
  Hive hive;
  int64_t key;
  REGSAM access;
};

// The two roots resolve to their hive's root key with every right.
std::optional<OpenKey> ResolveKeyHandle(HKEY handle);
HKEY AddKeyHandle(const OpenKey& key);
// False for a root or an unknown handle.
bool RemoveKeyHandle(HKEY handle);

}  // namespace orvex::util
