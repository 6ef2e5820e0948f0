#pragma once
// Operations the benchmark hosts give their pages for reporting: the page
// marks the host idle, then hands its figures over, which ends the run.
#include "host/core/bridge/members.h"

namespace orvex::bench {

// "BenchIdle": remembers the host's resident size as its idle size.
// "BenchReport"(name, value, ...): prints one "RESULT name value" line per
// pair, then the host's peak resident size over idle, and ends the program.
void AddReportOperations(bridge::Dispatcher& sys);

}  // namespace orvex::bench
