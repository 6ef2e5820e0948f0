// The floor: the cheapest synchronous round trip two processes can make the
// way the bridge does it. The client writes a call-sized frame and blocks
// reading; the server, woken by its GLib main loop, reads it and writes a
// reply-sized frame back.
//   bench_bridge_floor            the floor the bridge is held to
//   bench_bridge_floor --follow   for information: the server also keeps
//                                 reading for 30 us after each answer without
//                                 sleeping, as the bridge host does
#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bridge/bench_stats.h"

namespace {

constexpr size_t kCallSize = 40;  // about SYS("UnknownOp") with page id and header
constexpr size_t kReplySize = 6;  // a null reply
constexpr auto kFollow = std::chrono::microseconds(30);
bool g_follow = false;

bool AnswerOne(int fd, bool dontWait) {
  char buf[4096];
  const ssize_t n = recv(fd, buf, sizeof buf, dontWait ? MSG_DONTWAIT : 0);
  if (n <= 0) return false;
  char reply[kReplySize] = {};
  return write(fd, reply, sizeof reply) == static_cast<ssize_t>(sizeof reply);
}

gboolean Answer(gint fd, GIOCondition, gpointer loop) {
  if (!AnswerOne(fd, true)) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  if (!g_follow) return G_SOURCE_CONTINUE;
  auto last = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - last < kFollow) {
    if (AnswerOne(fd, true)) {
      last = std::chrono::steady_clock::now();
    } else if (errno != EAGAIN) {
      break;  // the main loop sees the end on its next pass
    }
  }
  return G_SOURCE_CONTINUE;
}

void Serve(int fd) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_set_fd_nonblocking(fd, TRUE, nullptr);
  g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), Answer, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

bool RoundTrip(int fd, const char* call) {
  if (write(fd, call, kCallSize) != static_cast<ssize_t>(kCallSize)) return false;
  char reply[kReplySize];
  size_t got = 0;
  while (got < kReplySize) {
    const ssize_t n = read(fd, reply + got, kReplySize - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  g_follow = argc > 1 && std::strcmp(argv[1], "--follow") == 0;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    close(sv[0]);
    Serve(sv[1]);
    _exit(0);
  }
  close(sv[1]);
  char call[kCallSize];
  std::memset(call, 'c', sizeof call);
  for (int i = 0; i < 2000; ++i) RoundTrip(sv[0], call);  // warm-up
  std::vector<double> runs;
  for (int r = 0; r < orvex::bench::kRuns; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < orvex::bench::kCallsPerRun; ++i)
      if (!RoundTrip(sv[0], call)) return 1;
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
    runs.push_back(spent.count() / orvex::bench::kCallsPerRun);
  }
  close(sv[0]);
  waitpid(child, nullptr, 0);
  orvex::bench::PrintResult(g_follow ? "floor+follow" : "floor", runs);
  return 0;
}
