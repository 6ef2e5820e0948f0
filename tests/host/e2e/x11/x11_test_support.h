#pragma once
// Shared pieces of the X11 tests: child processes, bare X windows owned by a
// connection of their own, and waiting for the window manager.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/framework/x11/x11_display.h"

namespace orvex::x11::test {

std::string BinPath(const std::string& program);

struct ProcessResult {
  int exitCode = -1;
  std::string out;
};
// Runs argv to completion with `input` on its standard input.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {});

// A child whose standard output is read line by line; killed on destruction.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The next line of output (without "\n"); empty when none came in time.
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// A plain top-level window on a connection of its own, like another
// program's. It lists WM_DELETE_WINDOW, so a close request reaches it.
class BareWindow {
 public:
  BareWindow(int x, int y, unsigned width, unsigned height);
  ~BareWindow();
  Display* display() const { return display_.get(); }
  Window id() const { return window_; }
  // Waits for the window manager to map it.
  bool WaitMapped();
  // Handles events until a WM_DELETE_WINDOW request arrives or time runs out.
  bool WaitForDeleteRequest(std::chrono::milliseconds limit);
  void Destroy();

 private:
  DisplayPtr display_;
  Window window_ = 0;
};

// Polls `done` until it holds or `limit` passes; the window manager acts on
// requests asynchronously.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace orvex::x11::test
