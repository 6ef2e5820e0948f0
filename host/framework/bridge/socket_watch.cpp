#include "host/framework/bridge/socket_watch.h"

namespace orvex {
namespace {

constexpr GIOCondition kWatched = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR);

struct SocketWatch {
  GSource base;
  int fd;
  gpointer tag;  // the fd's poll entry; null while parked
  bool inside;   // the callback is on the stack
};

gboolean Dispatch(GSource* source, GSourceFunc callback, gpointer data) {
  auto* watch = reinterpret_cast<SocketWatch*>(source);
  if (watch->inside) {
    // A nested main loop found the socket readable while its callback runs:
    // keep the socket out of the poll set until that callback returns.
    g_source_remove_unix_fd(source, watch->tag);
    watch->tag = nullptr;
    return G_SOURCE_CONTINUE;
  }
  if (callback == nullptr) return G_SOURCE_REMOVE;
  watch->inside = true;
  const gboolean keep = callback(data);
  watch->inside = false;
  if (watch->tag == nullptr && keep && !g_source_is_destroyed(source))
    watch->tag = g_source_add_unix_fd(source, watch->fd, kWatched);
  return keep;
}

GSourceFuncs kSocketWatchFuncs = {nullptr, nullptr, Dispatch, nullptr, nullptr, nullptr};

}  // namespace

guint AddSocketWatch(int fd, GSourceFunc onReady, gpointer data) {
  GSource* source = g_source_new(&kSocketWatchFuncs, sizeof(SocketWatch));
  auto* watch = reinterpret_cast<SocketWatch*>(source);
  watch->fd = fd;
  watch->inside = false;
  watch->tag = g_source_add_unix_fd(source, fd, kWatched);
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(source, onReady, data, nullptr);
  const guint id = g_source_attach(source, nullptr);
  g_source_unref(source);
  return id;
}

}  // namespace orvex
