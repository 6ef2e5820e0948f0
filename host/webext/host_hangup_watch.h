#pragma once
// A web process lives for its host: once the host's end of the bridge
// connection is gone (the host ended, was killed, or dropped this process as
// broken), nothing is left to show what the process draws, and a process
// busy in a script or a runaway layout would otherwise run on unseen. A
// thread of its own watches the socket, so a main thread that never comes
// back to its loop cannot keep the process alive.
namespace orvex::webext {

// Ends this process at once when the peer of `fd` hangs up. Watches a copy of
// the descriptor; never reads from it.
void EndProcessWhenHostHangsUp(int fd);

}  // namespace orvex::webext
