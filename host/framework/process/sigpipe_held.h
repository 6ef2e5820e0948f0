#pragma once
// Writing to a pipe whose reader has gone raises SIGPIPE, which would end
// the host. For the length of a write the signal is blocked on this thread
// and one it raised is taken back before the mask is restored.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace orvex::process {

class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
  }
  ~SigpipeHeld() {
    if (raised_ && !wasPending_) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipeOnly_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  void Raised() { raised_ = true; }

 private:
  sigset_t pipeOnly_, previous_;
  bool wasPending_ = false, raised_ = false;
};

}  // namespace orvex::process
