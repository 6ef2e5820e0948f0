#pragma once
// A main-loop watch on a socket that is cheap to dispatch.
//
// A plain g_unix_fd_add watch is taken out of the poll set while its callback
// runs and put back afterwards, so that a nested main loop cannot dispatch it
// again; each of those steps wakes the loop, which then goes round once more
// for nothing. For a connection that answers thousands of calls a second that
// doubles the work per call. This watch lets GLib dispatch it recursively and
// only takes its socket out of the poll set when a nested loop actually finds
// it readable, putting it back once the outer callback returns: the same
// guarantee (the callback never runs inside itself), paid for only when it
// matters.
#include <glib.h>

namespace orvex {

// Calls onReady(data) on the default main context whenever fd is readable,
// hung up or in error; the watch ends when onReady returns G_SOURCE_REMOVE.
// Returns the source id (for g_source_remove).
guint AddSocketWatch(int fd, GSourceFunc onReady, gpointer data);

}  // namespace orvex
