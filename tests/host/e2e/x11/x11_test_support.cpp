#include "x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace orvex::x11::test {
namespace {

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd) {
  auto argv = Argv(args);
  pid_t pid = fork();
  if (pid == 0) {
    if (stdinFd >= 0) {
      dup2(stdinFd, 0);
    }
    dup2(stdoutFd, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  return pid;
}

}  // namespace

std::string BinPath(const std::string& program) {
  return std::string(ORVEX_BIN_DIR) + "/" + program;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = Spawn(argv, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  // Feed input from a thread so a large input cannot deadlock against output.
  std::thread writer([fd = in[1], &input] {
    signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  ProcessResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  writer.join();
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = Spawn(argv, -1, out[1]);
  close(out[1]);
  out_ = out[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) {
    close(out_);
  }
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return {};
    }
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      return {};
    }
    buffered_.append(buffer, static_cast<std::size_t>(n));
  }
}

BareWindow::BareWindow(int x, int y, unsigned width, unsigned height)
    : display_(OpenDefaultDisplay()) {
  if (!display_) {
    throw std::runtime_error("no X display");
  }
  Display* d = display_.get();
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0,
                                WhitePixel(d, DefaultScreen(d)));
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, window_, &deleteWindow, 1);
  // Ask the window manager to keep our position rather than place the window.
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = static_cast<int>(width);
  hints.height = static_cast<int>(height);
  XSetWMNormalHints(d, window_, &hints);
  XStoreName(d, window_, "orvex-x11-test");
  XSelectInput(d, window_, StructureNotifyMask);
  XMapWindow(d, window_);
  XSync(d, False);
}

BareWindow::~BareWindow() { Destroy(); }

void BareWindow::Destroy() {
  if (window_) {
    XDestroyWindow(display_.get(), window_);
    XSync(display_.get(), False);
    window_ = 0;
  }
}

bool BareWindow::WaitMapped() {
  auto viewable = [&] {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_.get(), window_, &attributes) &&
           attributes.map_state == IsViewable;
  };
  // Consecutive test processes get the same window ids; a window manager that
  // has not yet forgotten the previous process's window can drop the map
  // request for the new one. Asking again gets it managed.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (WaitUntil(viewable, std::chrono::seconds(2))) {
      return true;
    }
    XMapWindow(display_.get(), window_);
    XSync(display_.get(), False);
  }
  return false;
}

bool BareWindow::WaitForDeleteRequest(std::chrono::milliseconds limit) {
  Display* d = display_.get();
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  bool seen = false;
  WaitUntil(
      [&] {
        while (XPending(d) > 0) {
          XEvent event;
          XNextEvent(d, &event);
          if (event.type == ClientMessage && event.xclient.message_type == protocols &&
              static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            seen = true;
          }
        }
        return seen;
      },
      limit);
  return seen;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace orvex::x11::test
