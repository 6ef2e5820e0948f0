#include "host/framework/bridge/busy_wait.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "host/framework/bridge/owned_fd.h"

namespace orvex {
namespace {

gboolean MarkReady(gint, GIOCondition, gpointer ready) {
  *static_cast<bool*>(ready) = true;
  // Once: a wait further out may be the one that reads, and a source left
  // behind on a ready descriptor would be dispatched on every iteration.
  return G_SOURCE_REMOVE;
}

// One attached source, taken out of the loop (if it still runs) and
// released when it goes away.
struct SourceDone {
  void operator()(GSource* source) const {
    if (!g_source_is_destroyed(source)) g_source_destroy(source);
    g_source_unref(source);
  }
};
using AttachedSource = std::unique_ptr<GSource, SourceDone>;

// The ready flags of the waits on the stack, outermost first (main thread).
std::vector<const bool*>& WaitsOnTheStack() {
  static std::vector<const bool*> waits;
  return waits;
}

bool AnOuterWaitIsReady(const bool* self) {
  for (const bool* ready : WaitsOnTheStack()) {
    if (ready == self) return false;
    if (*ready) return true;
  }
  return false;
}

gboolean WakeUp(gpointer) { return G_SOURCE_REMOVE; }

}  // namespace

bool ServeMainLoopUntilReady(std::span<const pollfd> fds, const std::function<bool()>& ending,
                             std::chrono::milliseconds giveWayAfter) {
  using Clock = std::chrono::steady_clock;
  bool ready = false;
  auto& waits = WaitsOnTheStack();
  waits.push_back(&ready);
  struct Leave {
    std::vector<const bool*>& waits;
    ~Leave() { waits.pop_back(); }
  } leave{waits};
  std::vector<AttachedSource> sources;
  sources.reserve(fds.size());
  for (const pollfd& p : fds) {
    unsigned condition = G_IO_HUP | G_IO_ERR;
    if ((p.events & POLLIN) != 0) condition |= G_IO_IN;
    if ((p.events & POLLOUT) != 0) condition |= G_IO_OUT;
    AttachedSource source(g_unix_fd_source_new(p.fd, static_cast<GIOCondition>(condition)));
    g_source_set_priority(source.get(), G_PRIORITY_HIGH);
    g_source_set_callback(source.get(), G_SOURCE_FUNC(MarkReady), &ready, nullptr);
    g_source_attach(source.get(), nullptr);
    sources.push_back(std::move(source));
  }
  const bool mayGiveWay = giveWayAfter != std::chrono::milliseconds::max();
  const auto giveWayAt = Clock::now() + (mayGiveWay ? giveWayAfter : std::chrono::milliseconds(0));
  if (mayGiveWay) {
    // Wakes the loop when the time has come, should nothing else.
    AttachedSource alarm(g_timeout_source_new(static_cast<guint>(giveWayAfter.count())));
    g_source_set_callback(alarm.get(), WakeUp, nullptr, nullptr);
    g_source_attach(alarm.get(), nullptr);
    sources.push_back(std::move(alarm));
  }
  while (!ready && !(ending && ending())) {
    if (mayGiveWay && Clock::now() >= giveWayAt && AnOuterWaitIsReady(&ready)) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return ready;
}

void RunServingMainLoop(const std::function<void()>& work, const std::function<bool()>& ending) {
  OwnedFd done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!done) {
    work();  // no descriptor to wait on: the caller waits in the work
    return;
  }
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    const uint64_t one = 1;
    while (write(done.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  });
  const pollfd finished{done.Get(), POLLIN, 0};
  ServeMainLoopUntilReady({&finished, 1}, ending);
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

bool ServeMainLoopUntilReadable(int fd, const std::function<bool()>& ending,
                                std::chrono::milliseconds giveWayAfter) {
  const pollfd one{fd, POLLIN, 0};
  return ServeMainLoopUntilReady({&one, 1}, ending, giveWayAfter);
}

}  // namespace orvex
