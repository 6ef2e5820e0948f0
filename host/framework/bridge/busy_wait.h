#pragma once
// Waiting for one socket or pipe without stopping the program: the main loop
// keeps running (other windows paint, other pages call) until it is ready,
// as a dialog's own loop does while it waits for its answer. Main thread only.
#include <poll.h>

#include <chrono>
#include <functional>
#include <span>

namespace orvex {

// Runs the default main context until one of the descriptors is ready for
// what its `events` ask (POLLIN, POLLOUT; hang-ups and errors count too),
// true, or until `ending` says the program is ending, false. The
// descriptors' own watches do not see that readiness first: this wait's
// sources come before every ordinary source. `revents` are not set: poll the
// descriptors afterwards.
//
// Waits nest: one that starts while another runs must end before the other
// can return, even when the other is ready first. With `giveWayAfter` a wait
// that has lasted that long while a wait further out is ready gives up
// (false), so a page that stays silent for ever cannot hold up another
// page's finished call for ever.
bool ServeMainLoopUntilReady(
    std::span<const pollfd> fds, const std::function<bool()>& ending,
    std::chrono::milliseconds giveWayAfter = std::chrono::milliseconds::max());

// The same for one descriptor to read.
bool ServeMainLoopUntilReadable(
    int fd, const std::function<bool()>& ending,
    std::chrono::milliseconds giveWayAfter = std::chrono::milliseconds::max());

// Runs `work` on a thread of its own and the main loop meanwhile, until the
// work is done (once the program is ending, it just waits for it). What the
// work throws is thrown here. `work` must not touch GTK, WebKit or the
// windows.
void RunServingMainLoop(const std::function<void()>& work, const std::function<bool()>& ending);

}  // namespace orvex
