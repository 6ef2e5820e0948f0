#pragma once
// Runs one local script in the helper program beside the host: a process
// of its own per call, so each script gets a fresh engine, and a script that
// never ends (or eats memory, or crashes the engine) is stopped by killing
// it without touching the host.
#include <chrono>

#include "host/core/script/local_script.h"

namespace orvex::process {

// The helper's file name in the program's folder.
inline constexpr const char* kLocalScriptHelper = "orvex-local-script";

// Waits for the answer at most `limit` (helper start included); a helper
// still running then is killed. Every failure (no helper, a script error, the
// limit, a helper that died) answers an Error result; nothing throws.
script::ScriptResult RunLocalScript(const script::LocalScriptRequest& request,
                                    std::chrono::milliseconds limit);

}  // namespace orvex::process
