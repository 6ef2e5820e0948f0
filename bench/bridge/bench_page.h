#pragma once
// A window with one web view that loads a benchmark page and waits for the
// page to report its figures through a "report" message handler (not timed).
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace orvex::bench {

// The timing loop every bench page runs around its own `oneCall()`:
// a warm-up, then kRuns runs of kCallsPerRun calls, each timed as a whole.
// `awaited` makes the loop await each call.
std::string TimingScript(bool awaited);

// Loads `html` (with a file: base address) in a view made on `context` (the
// default context when null), after `prepare` has set up the view's content
// manager, and runs the main loop until the page reports. Returns the
// microseconds per call of each run; empty on time-out.
std::vector<double> RunBenchPage(WebKitWebContext* context, const std::string& html,
                                 const std::function<void(WebKitWebView*)>& prepare,
                                 int timeoutSeconds);

}  // namespace orvex::bench
