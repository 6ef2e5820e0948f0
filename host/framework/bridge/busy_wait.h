#pragma once
// Waiting for one socket without stopping the program: the main loop keeps
// running (other windows paint, other pages call) until the socket is
// readable, as a dialog's own loop does while it waits for its answer.
#include <functional>

namespace orvex {

// Runs the default main context until `fd` is readable, hung up or in error
// (true), or until `ending` says the program is ending (false). The socket's
// own watch does not see that readiness first: this wait's source comes
// before every ordinary source.
bool ServeMainLoopUntilReadable(int fd, const std::function<bool()>& ending);

}  // namespace orvex
