// The bridge's socket watch on a real socketpair and the real GLib main loop:
// it reports readable data and hang-ups, and a main loop run from inside its
// callback never calls that callback again before it has returned.
#include "host/framework/bridge/socket_watch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

struct Peer {
  int fds[2] = {-1, -1};
  Peer() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~Peer() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void Send(const std::string& text) {
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  }
};

struct Watcher {
  int fd = -1;
  int depth = 0;
  int deepest = 0;
  bool nestOnFirst = false;
  Peer* peer = nullptr;
  std::vector<std::string> seen;  // what each callback read; "<eof>" on hang-up

  static gboolean OnReady(gpointer self) {
    auto* w = static_cast<Watcher*>(self);
    ++w->depth;
    w->deepest = std::max(w->deepest, w->depth);
    char buf[64];
    const ssize_t n = read(w->fd, buf, sizeof buf);
    w->seen.push_back(n > 0 ? std::string(buf, size_t(n)) : "<eof>");
    if (w->nestOnFirst && w->seen.size() == 1) {
      // More data arrives while this callback runs, and something (a dialog,
      // a synchronous script) spins the main loop meanwhile.
      w->peer->Send("during");
      for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    }
    --w->depth;
    return n > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
};

void Spin(int rounds = 50) {
  for (int i = 0; i < rounds; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(SocketWatch, ReportsDataUntilTheCallbackEndsItOnHangUp) {
  Peer peer;
  Watcher w;
  w.fd = peer.fds[0];
  const guint id = AddSocketWatch(peer.fds[0], Watcher::OnReady, &w);
  ASSERT_NE(id, 0u);
  Spin();
  EXPECT_TRUE(w.seen.empty()) << "nothing to read yet";
  peer.Send("one");
  Spin();
  peer.Send("two");
  Spin();
  close(peer.fds[1]);
  peer.fds[1] = -1;
  Spin();
  EXPECT_EQ(w.seen, (std::vector<std::string>{"one", "two", "<eof>"}));
  // The callback returned G_SOURCE_REMOVE on hang-up: the watch is gone.
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, id), nullptr);
}

TEST(SocketWatch, ANestedMainLoopDoesNotReenterTheCallback) {
  Peer peer;
  Watcher w;
  w.fd = peer.fds[0];
  w.peer = &peer;
  w.nestOnFirst = true;
  const guint id = AddSocketWatch(peer.fds[0], Watcher::OnReady, &w);
  peer.Send("first");
  Spin();
  EXPECT_EQ(w.deepest, 1);
  // What arrived during the first callback is read once it has returned.
  EXPECT_EQ(w.seen, (std::vector<std::string>{"first", "during"}));
  peer.Send("after");
  Spin();
  EXPECT_EQ(w.seen.back(), "after");
  g_source_remove(id);
}

}  // namespace
}  // namespace orvex
