// Starts two programs in turn, several times each, and measures for every
// run: the time from starting the process to its first window being mapped
// (both programs map their window when the page has finished loading), and
// the memory of the process and all its descendants (the WebKit processes)
// a while later: RSS and PSS from /proc/PID/smaps_rollup. Prints each run and
// the medians, and the ratio of the first program to the second.
//
// usage: startup-probe [--pin CPU] RUNS SETTLE_MS -- PROGRAM ARGS... -- PROGRAM ARGS...
//   --pin: the programs run on that one CPU, and the probe on the others:
//   sharing the CPU, the probe would see a map only once the program let it
//   run, and so charge the program for what it does after mapping.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double startMs = 0;
  long rssKb = 0, pssKb = 0;
};

long WindowPid(Display* display, Window window) {
  static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && count == 1)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// True when the window, or one of its children (a window manager's frame
// holds the client), belongs to pid.
bool BelongsTo(Display* display, Window window, pid_t pid) {
  if (WindowPid(display, window) == pid) return true;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) found = WindowPid(display, children[i]) == pid;
  if (children) XFree(children);
  return found;
}

std::map<pid_t, pid_t> ParentsOfAll() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parents[std::stoi(name)] = ppid;
  }
  return parents;
}

std::set<pid_t> Tree(pid_t root) {
  const auto parents = ParentsOfAll();
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parents)
      if (tree.count(ppid) && !tree.count(pid)) grew = tree.insert(pid).second || grew;
  }
  return tree;
}

void AddMemory(pid_t pid, Sample& sample) {
  // The first line names the address range; the rest are "Key: value kB".
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    if (!(fields >> key >> value)) continue;
    if (key == "Rss:") sample.rssKb += value;
    if (key == "Pss:") sample.pssKb += value;
  }
}

// The CPU the programs are pinned to, or -1.
int g_pinnedCpu = -1;

void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// The probe keeps off the programs' CPU, where there is another.
void KeepOff(int cpu) {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) return;
  CPU_CLR(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

bool RunOnce(Display* display, const std::vector<std::string>& command, int settleMs,
             Sample& sample) {
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  XSync(display, True);  // drop events of earlier runs
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (g_pinnedCpu >= 0) PinTo(g_pinnedCpu);
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  bool mapped = false;
  const auto deadline = start + std::chrono::seconds(60);
  while (!mapped && Clock::now() < deadline) {
    while (XPending(display) && !mapped) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && BelongsTo(display, event.xmap.window, pid)) {
        sample.startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        mapped = true;
      }
    }
    if (!mapped) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (mapped) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    for (pid_t member : Tree(pid)) AddMemory(member, sample);
  }
  // The whole tree: WebKit's helpers may have left the process group.
  for (pid_t member : Tree(pid)) kill(member, SIGKILL);
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return mapped;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--pin") {
    g_pinnedCpu = std::atoi(argv[2]);
    KeepOff(g_pinnedCpu);
    argv += 2;
    argc -= 2;
  }
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s [--pin CPU] RUNS SETTLE_MS -- PROGRAM ARGS... -- PROGRAM ARGS...\n",
                 argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int settleMs = std::atoi(argv[2]);
  std::vector<std::vector<std::string>> commands;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      commands.emplace_back();
    } else if (!commands.empty()) {
      commands.back().push_back(argv[i]);
    }
  }
  if (commands.size() != 2 || commands[0].empty() || commands[1].empty()) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  const char* names[2] = {"host", "reference"};
  std::vector<double> start[2], rss[2], pss[2];
  for (int run = 0; run < runs; ++run) {
    // Alternate which program goes first, so neither always runs on a
    // cache the other warmed.
    for (int k = 0; k < 2; ++k) {
      const int which = (run % 2 == 0) ? k : 1 - k;
      Sample sample;
      if (!RunOnce(display, commands[which], settleMs, sample)) {
        std::fprintf(stderr, "run %d: %s showed no window\n", run, names[which]);
        return 1;
      }
      std::printf("run %d %-9s start %8.1f ms  rss %7ld kB  pss %7ld kB\n", run, names[which],
                  sample.startMs, sample.rssKb, sample.pssKb);
      std::fflush(stdout);
      start[which].push_back(sample.startMs);
      rss[which].push_back(static_cast<double>(sample.rssKb));
      pss[which].push_back(static_cast<double>(sample.pssKb));
    }
  }
  std::printf("\nmedian    %-12s %-12s ratio\n", names[0], names[1]);
  const auto row = [&](const char* what, std::vector<double>* series, const char* unit) {
    const double a = Median(series[0]), b = Median(series[1]);
    std::printf("%-9s %9.1f %-2s %9.1f %-2s %.3f\n", what, a, unit, b, unit, b > 0 ? a / b : 0.0);
  };
  row("start", start, "ms");
  row("rss", rss, "kB");
  row("pss", pss, "kB");
  XCloseDisplay(display);
  return 0;
}
