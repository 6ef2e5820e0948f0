#include "host/framework/bridge/busy_wait.h"

#include <glib-unix.h>
#include <glib.h>

namespace orvex {
namespace {

gboolean MarkReady(gint, GIOCondition, gpointer ready) {
  *static_cast<bool*>(ready) = true;
  // Once: a wait further out may be the one that reads, and a source left
  // behind on a readable socket would be dispatched on every iteration.
  return G_SOURCE_REMOVE;
}

}  // namespace

bool ServeMainLoopUntilReadable(int fd, const std::function<bool()>& ending) {
  bool ready = false;
  const guint source = g_unix_fd_add_full(G_PRIORITY_HIGH, fd,
                                          static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                          MarkReady, &ready, nullptr);
  while (!ready && !(ending && ending())) g_main_context_iteration(nullptr, TRUE);
  if (!ready) g_source_remove(source);
  return ready;
}

}  // namespace orvex
