#pragma once
// Runs local scripts in the helper program beside the host. One helper is
// kept ready between calls (each call still gets a fresh engine inside it),
// so a call costs a virtual machine, not a process start. A script that
// never ends, eats memory or crashes the engine is stopped by killing the
// helper, without touching the host; a fresh helper then takes its place.
#include <sys/types.h>

#include <chrono>
#include <cstdint>

#include "host/core/script/local_script.h"

namespace orvex::process {

// The helper's file name in the program's folder.
inline constexpr const char* kLocalScriptHelper = "orvex-local-script";

// Waits for the answer at most `limit` (counted from the call, a helper
// still starting included); a helper still running then is killed. So is
// one whose resident memory passes `memoryLimit` bytes (checked every few
// milliseconds while a script runs) or whose answer is larger than
// script::kMaxScriptAnswerBytes. Every failure (no helper, a script error,
// a limit, a helper that died) answers an Error result; nothing throws.
// Main loop only.
script::ScriptResult RunLocalScript(const script::LocalScriptRequest& request,
                                    std::chrono::milliseconds limit,
                                    std::uint64_t memoryLimit = script::ScriptMemoryLimit());

// Starts the helper ahead of the first call when none is running, so that
// call finds it ready. Failures are left for the call to report.
void PrepareLocalScriptHelper();

// The ready helper's process id, 0 when none runs (tests and benchmarks).
pid_t LocalScriptHelperPid();

}  // namespace orvex::process
