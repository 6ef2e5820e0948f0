#pragma once
// Finding, listing and ending processes by executable name or id.
//
// A process name is the executable's file name only ("Orvex"), compared with
// the whole name of each running program without regard to letter case; there
// is no wildcard and a name with a folder part never matches. Every call takes
// its own snapshot of /proc. The calling process is never ended.
#include <cstdint>
#include <string>
#include <vector>

namespace orvex::util {

// Ends every process whose name equals a list entry. False only when no
// snapshot could be taken; true also when nothing matched. Ending is
// asynchronous: a process may still be listed by a scan made right after.
bool KillProcess(const std::vector<std::wstring>& names);
bool KillProcess(const std::wstring& name);

// True when some process's name equals a list entry (the caller included).
bool IsAnyProcessRunning(const std::vector<std::wstring>& names);
bool IsProcessRunning(const std::wstring& name);
bool IsProcessIdRunning(std::uint32_t id);

// The first matching process in snapshot order.
bool FindProcessId(const std::wstring& name, std::uint32_t& id);
// The first list entry, in list order, that has a running process.
bool FindRunningProcess(const std::vector<std::wstring>& names, std::wstring& name,
                        std::uint32_t& id);

std::vector<std::uint32_t> GetProcessIdsByName(const std::wstring& name);
std::vector<std::uint32_t> GetOtherProcessIdsByName(const std::wstring& name);

// False only when no snapshot could be taken.
bool KillProcessById(std::uint32_t id);
// Ends the direct children of the process, then the process itself.
bool KillProcessTree(std::uint32_t id);

}  // namespace orvex::util
