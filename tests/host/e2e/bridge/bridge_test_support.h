#pragma once
// What the bridge's end-to-end tests share: reading the test host's reports
// and finding its web processes.
#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>

#include "harness.h"

namespace orvex::e2e {

// The text of the host's next "report TEXT" line, or "<no report>".
std::string NextReport(Child& host, std::chrono::milliseconds patience = kPatience);

// The web processes below `root` (WebKit may start them through a sandbox
// helper, so every descendant is looked at).
std::set<pid_t> WebProcessesOf(pid_t root);

// True while `pid` is a web process.
bool Alive(pid_t pid);

// Resident memory of a process in KiB, 0 when it is gone.
long ResidentKiB(pid_t pid);

}  // namespace orvex::e2e
