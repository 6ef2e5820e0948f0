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

namespace orvex::e2e {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kPatience{30};

bool HaveDisplay();
// The whole file, or "" when it cannot be read.
std::string ReadAll(const fs::path& path);
// Polls until the condition holds or the patience runs out.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds patience = kPatience);

struct CommandResult {
  int exitCode = -1;
  std::string out;
};
CommandResult RunCommand(const std::vector<std::string>& argv);

// A folder laid out as an installation: a copy of the host (or of a file
// given), its web extension and icon beside it, and resource/.
class Sandbox {
 public:
  explicit Sandbox(const std::string& name);
  ~Sandbox();
  const fs::path& Root() const { return FRoot; }
  fs::path Resource() const { return FRoot / "resource"; }
  fs::path Program() const { return FRoot / "Orvex"; }
  // Installs the host program; `fromFile` replaces the built one (mode 2).
  void InstallHost(const fs::path& fromFile = {});
  // Copies a test page folder into resource/ (load mode 0).
  void CopyPages(const std::string& pagesName);
  // Puts the named test package at resource/app.pkg (load mode 1).
  void InstallPackage(const std::string& packageName);
  void WriteFile(const fs::path& relative, const std::string& text);

 private:
  fs::path FRoot;
};

fs::path TestPackage(const std::string& name);
fs::path TestPages(const std::string& name);

// A child process with its standard input and output as pipes and its
// standard error in a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return FPid; }
  void WriteLine(const std::string& line);
  // The next output line, or nothing when the patience ran out or it ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds patience = kPatience);
  // Sends a line and reads the next answer that does not start with one of
  // the unsolicited prefixes (those are kept for ReadUnsolicited).
  std::string Ask(const std::string& line);
  // Unsolicited lines seen so far and later ones, until one starts with prefix.
  std::optional<std::string> WaitForLineStartingWith(const std::string& prefix);
  std::string Stderr() const;
  bool StderrContains(const std::string& text) const;
  // How often the text occurs in what the child wrote to standard error.
  size_t StderrCount(const std::string& text) const;
  // The exit code once it ended (waits), or nothing when it did not end.
  std::optional<int> WaitExit(std::chrono::milliseconds patience = kPatience);
  bool Running();

 private:
  pid_t FPid = -1;
  int FIn = -1, FOut = -1;
  std::string FBuffer;
  std::vector<std::string> FHeld;
  fs::path FStderr;
  std::optional<int> FExit;
};

// X11 observations, asked of the X server directly (harness_x11.cpp), but
// for WindowProperty, which answers in xprop's words.
std::vector<unsigned long> WindowsOfPid(pid_t pid, bool onlyVisible);
std::optional<unsigned long> WaitForVisibleWindow(pid_t pid);
std::string WindowName(unsigned long xid);
bool IsViewable(unsigned long xid);
struct Geometry {
  int left = 0, top = 0, width = 0, height = 0, depth = 0;
};
std::optional<Geometry> WindowGeometry(unsigned long xid);
std::string WindowProperty(unsigned long xid, const std::string& property);
// The window's or one of its children's is the server's input focus.
bool HasInputFocus(unsigned long xid);
// Asks the window manager to activate the window and waits until the input
// focus is in it.
void Activate(unsigned long xid);
std::pair<int, int> ScreenSize();

}  // namespace orvex::e2e
