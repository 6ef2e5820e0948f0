/*
 * Keeps the one table that turns handle numbers into hive, key and access mask. Roots are answered
 * before the table is consulted; other handles live from AddKeyHandle until RemoveKeyHandle, and
 * each use of the table holds its mutex.
 */
#include "uninstaller/util/registry/key_handles.h"

#include <map>
#include <mutex>

namespace orvex::util {

namespace {

struct HandleTable {
  std::mutex lock;
  std::map<uintptr_t, OpenKey> entries;
  // Small even numbers, far from the roots' values; never reused, so a closed
  // handle cannot come back naming another key.
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

std::optional<OpenKey> ResolveKeyHandle(HKEY handle) {
  if (handle == HKEY_CURRENT_USER) return OpenKey{Hive::CurrentUser, kHiveRootKey, KEY_ALL_ACCESS};
  if (handle == HKEY_LOCAL_MACHINE)
    return OpenKey{Hive::LocalMachine, kHiveRootKey, KEY_ALL_ACCESS};
  HandleTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  const auto found = table.entries.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.entries.end()) return std::nullopt;
  // Returned by value: the copy stays usable after the lock is released, even if another thread
  // then removes the handle.
  return found->second;
}

HKEY AddKeyHandle(const OpenKey& key) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  const uintptr_t id = table.next;
  table.next += 4;
  // The first two handles are 0x1000 and 0x1004.
  table.entries.emplace(id, key);
  return reinterpret_cast<HKEY>(id);
}

bool RemoveKeyHandle(HKEY handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.entries.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

}  // namespace orvex::util
