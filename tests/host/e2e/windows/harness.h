#pragma once
// Running the real host and its tools under the test X server, and reading
// what the X server says about windows. Every wait has a generous bound that
// only turns a hang into a failure; no test asserts on time.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace orvex::e2e {

namespace fs = std::filesystem;

using orvex::testing::ReadFileBytes;
using orvex::testing::RunProgram;
using orvex::testing::RunResult;

constexpr std::chrono::seconds kPatience{30};

bool HaveDisplay();
// Polls until the condition holds or the patience runs out.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds patience = kPatience);

// A folder laid out as an installation: a copy of the host (or of a file
// given), its web extension and icon beside it, and resource/. It lives in
// the e2e work folder, on the build's file system, so the host can be hard
// linked in.
class Sandbox {
 public:
  explicit Sandbox(const std::string& name);
  const fs::path& Root() const { return FFolder.Root(); }
  fs::path Resource() const { return Root() / "resource"; }
  fs::path Program() const { return Root() / "Orvex"; }
  // Installs the host program; `fromFile` replaces the built one (mode 2).
  void InstallHost(const fs::path& fromFile = {});
  // Copies a test page folder into resource/ (load mode 0).
  void CopyPages(const std::string& pagesName);
  // Puts the named test package at resource/app.pkg (load mode 1).
  void InstallPackage(const std::string& packageName);
  void WriteFile(const fs::path& relative, const std::string& text);

 private:
  testing::Sandbox FFolder;
};

fs::path TestPackage(const std::string& name);
fs::path TestPages(const std::string& name);

// The host (or a test program) talking a line protocol on its standard
// input and output, with its standard error in a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

  pid_t Pid() const { return FProcess.Pid(); }
  void WriteLine(const std::string& line) { FProcess.Write(line + "\n"); }
  // The next output line, or nothing when the patience ran out or it ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds patience = kPatience) {
    return FProcess.ReadLine(patience);
  }
  // Sends a line and reads the next answer that does not start with one of
  // the unsolicited prefixes (those are kept for ReadUnsolicited).
  std::string Ask(const std::string& line);
  // Unsolicited lines seen so far and later ones, until one starts with prefix.
  std::optional<std::string> WaitForLineStartingWith(const std::string& prefix);
  std::string Stderr() const { return ReadFileBytes(FStderr.path); }
  bool StderrContains(const std::string& text) const;
  // How often the text occurs in what the child wrote to standard error.
  size_t StderrCount(const std::string& text) const;
  // The exit code once it ended (waits), or nothing when it did not end.
  std::optional<int> WaitExit(std::chrono::milliseconds patience = kPatience) {
    return FProcess.WaitExit(patience);
  }
  bool Running() { return FProcess.Running(); }

 private:
  // Removed once the child has ended (it is made before the child and
  // outlives it).
  struct StderrFile {
    fs::path path;
    StderrFile();
    ~StderrFile();
    StderrFile(const StderrFile&) = delete;
    StderrFile& operator=(const StderrFile&) = delete;
  };
  StderrFile FStderr;
  testing::ChildProcess FProcess;
  std::vector<std::string> FHeld;
};

// X11 observations, asked of the X server directly (harness_x11.cpp). The
// searches list windows in xdotool's order: depth first, parents first.
std::vector<unsigned long> WindowsOfPid(pid_t pid, bool onlyVisible);
std::optional<unsigned long> WaitForVisibleWindow(pid_t pid);
enum class NameMatch { Exact, Prefix, Contains };
std::vector<unsigned long> WindowsNamed(const std::string& name, NameMatch how = NameMatch::Exact,
                                        bool onlyVisible = false);
// By the class part of WM_CLASS.
std::vector<unsigned long> WindowsOfClass(const std::string& windowClass, bool onlyVisible);
std::string WindowName(unsigned long xid);
bool IsViewable(unsigned long xid);
struct Geometry {
  int left = 0, top = 0, width = 0, height = 0, depth = 0;
};
std::optional<Geometry> WindowGeometry(unsigned long xid);
// The property as xprop prints it: "NAME(TYPE) = 1, 2", atoms by name, text in
// quotes, "NAME(WINDOW): window id # 0x…", or "NAME:  not found.".
std::string WindowProperty(unsigned long xid, const std::string& property);
// The window's or one of its children's is the server's input focus.
bool HasInputFocus(unsigned long xid);
// Asks the window manager to activate the window and waits until the input
// focus is in it.
void Activate(unsigned long xid);
std::pair<int, int> ScreenSize();
unsigned long RootWindowId();
// A digest of the window's pixels as the X server holds them; 0 when they
// cannot be read (the window is gone or not shown).
size_t WindowPixelsDigest(unsigned long xid);
// Waits until the window shows the same pixels for `quiet`: it has drawn
// what the last input made it show.
bool WaitForStillPixels(unsigned long xid,
                        std::chrono::milliseconds quiet = std::chrono::milliseconds(200));

}  // namespace orvex::e2e
