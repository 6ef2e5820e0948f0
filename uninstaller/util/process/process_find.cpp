/*
 * Answers questions about running programs by walking a /proc snapshot and comparing names or ids.
 * IsProcessRunning and FindRunningProcess build on FindProcessId, and the two id lists share
 * IdsByName. A snapshot that cannot be taken, or an exception on the way, gives the same answer as
 * no match, so a caller cannot tell the two apart. Nothing is kept between calls, and a process
 * may start or end right after it was looked up.
 */
#include "uninstaller/util/process/debug_line.h"
#include "uninstaller/util/process/proc_snapshot.h"
#include "uninstaller/util/process/process_scan.h"

namespace orvex::util {

using process_detail::CurrentProcessId;
using process_detail::SameProcessName;
using process_detail::TakeProcessSnapshot;
using process_detail::WriteDebugLine;

bool IsAnyProcessRunning(const std::vector<std::wstring>& names) {
  try {
    const auto snapshot = TakeProcessSnapshot();
    if (!snapshot) return false;
    for (const auto& entry : *snapshot) {
      for (const auto& name : names) {
        if (SameProcessName(name, entry.exeName)) {
          WriteDebugLine(L"running process：");
          WriteDebugLine(name);
          return true;
        }
      }
    }
  } catch (...) {
  }
  return false;
}

bool IsProcessRunning(const std::wstring& name) {
  std::uint32_t id = 0;
  return FindProcessId(name, id);
}

bool IsProcessIdRunning(std::uint32_t id) {
  try {
    const auto snapshot = TakeProcessSnapshot();
    if (!snapshot) return false;
    for (const auto& entry : *snapshot) {
      if (entry.id == id) return true;
    }
  } catch (...) {
  }
  return false;
}

// The id is written only on a match; after false the caller's variable still holds its old value.
bool FindProcessId(const std::wstring& name, std::uint32_t& id) {
  try {
    const auto snapshot = TakeProcessSnapshot();
    if (!snapshot) return false;
    for (const auto& entry : *snapshot) {
      if (SameProcessName(name, entry.exeName)) {
        id = entry.id;
        return true;
      }
    }
  } catch (...) {
  }
  return false;
}

bool FindRunningProcess(const std::vector<std::wstring>& names, std::wstring& name,
                        std::uint32_t& id) {
  try {
    // A fresh snapshot per entry: the answer names the first entry, in list
    // order, that is running at the moment it is asked about.
    for (const auto& candidate : names) {
      std::uint32_t found = 0;
      if (FindProcessId(candidate, found)) {
        // Copying the text may throw and comes before the id, so the two outputs change together
        // or not at all.
        name = candidate;
        id = found;
        return true;
      }
    }
  } catch (...) {
  }
  return false;
}

namespace {

std::vector<std::uint32_t> IdsByName(const std::wstring& name, bool skipCaller) {
  std::vector<std::uint32_t> ids;
  try {
    const std::uint32_t self = CurrentProcessId();
    const auto snapshot = TakeProcessSnapshot();
    if (!snapshot) return {};
    for (const auto& entry : *snapshot) {
      // The caller is recognised by id, not by name: with matches 40, 52 and 61 and the caller
      // being 52, the result is 40 and 61.
      if (skipCaller && entry.id == self) continue;
      if (SameProcessName(name, entry.exeName)) ids.push_back(entry.id);
    }
  } catch (...) {
    // Ids gathered before a failure are dropped, so the list is complete for its snapshot or
    // empty.
    return {};
  }
  return ids;
}

}  // namespace

std::vector<std::uint32_t> GetProcessIdsByName(const std::wstring& name) {
  return IdsByName(name, false);
}

std::vector<std::uint32_t> GetOtherProcessIdsByName(const std::wstring& name) {
  return IdsByName(name, true);
}

}  // namespace orvex::util
