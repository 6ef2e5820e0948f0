#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/build_paths.h"

extern char** environ;

namespace orvex::e2e {
namespace {

std::vector<char*> CStrings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string item(*e);
    const auto eq = item.find('=');
    if (eq != std::string::npos) all[item.substr(0, eq)] = item.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

fs::path SandboxBase() { return fs::path(OrvexBuildPath("E2E_WORK_DIR")); }

}  // namespace

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

CommandResult RunCommand(const std::vector<std::string>& argvIn) {
  std::vector<std::string> argv = argvIn;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto args = CStrings(argv);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  CommandResult result;
  if (rc != 0) {
    close(pipeFds[0]);
    return result;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    result.out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

Sandbox::Sandbox(const std::string& name) {
  FRoot = SandboxBase() / (name + "-" + std::to_string(getpid()));
  fs::remove_all(FRoot);
  fs::create_directories(FRoot / "resource");
}

Sandbox::~Sandbox() {
  std::error_code ec;
  fs::remove_all(FRoot, ec);
}

void Sandbox::InstallHost(const fs::path& fromFile) {
  const fs::path host = fromFile.empty() ? fs::path(OrvexBuildPath("HOST_EXE")) : fromFile;
  const fs::path bin = fs::path(OrvexBuildPath("HOST_EXE")).parent_path();
  std::error_code ec;
  fs::remove(Program(), ec);
  // /proc/self/exe names the link it ran through, so a hard link is as good
  // as a copy and much cheaper.
  fs::create_hard_link(host, Program(), ec);
  if (ec) fs::copy_file(host, Program(), fs::copy_options::overwrite_existing);
  fs::permissions(Program(), fs::perms::owner_all, fs::perm_options::add);
  for (const char* folder : {"webext", "gstreamer"})
    if (fs::exists(bin / folder) && !fs::exists(FRoot / folder))
      fs::create_directory_symlink(bin / folder, FRoot / folder);
  if (fs::exists(bin / "Orvex.png"))
    fs::copy_file(bin / "Orvex.png", FRoot / "Orvex.png", fs::copy_options::overwrite_existing);
}

void Sandbox::CopyPages(const std::string& pagesName) {
  fs::copy(TestPages(pagesName), Resource(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void Sandbox::InstallPackage(const std::string& packageName) {
  fs::copy_file(TestPackage(packageName), Resource() / "app.pkg",
                fs::copy_options::overwrite_existing);
}

void Sandbox::WriteFile(const fs::path& relative, const std::string& text) {
  const fs::path path = FRoot / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

fs::path TestPackage(const std::string& name) {
  return fs::path(OrvexBuildPath("E2E_PACKAGES_DIR")) / (name + ".pkg");
}
fs::path TestPages(const std::string& name) {
  return fs::path(OrvexBuildPath("E2E_PAGES_DIR")) / name;
}

Child::Child(const std::vector<std::string>& argvIn,
             const std::map<std::string, std::string>& env) {
  static int counter = 0;
  FStderr = SandboxBase() /
            ("stderr-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".txt");
  fs::create_directories(FStderr.parent_path());
  int inPipe[2], outPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, FStderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> argv = argvIn;
  auto args = CStrings(argv);
  std::vector<std::string> envStrings = EnvironmentWith(env);
  auto envp = CStrings(envStrings);
  if (posix_spawn(&FPid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) FPid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(inPipe[0]);
  close(outPipe[1]);
  FIn = inPipe[1];
  FOut = outPipe[0];
}

Child::~Child() {
  if (FPid > 0 && !FExit) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  if (FIn >= 0) close(FIn);
  if (FOut >= 0) close(FOut);
  std::error_code ec;
  fs::remove(FStderr, ec);
}

void Child::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  if (write(FIn, text.data(), text.size()) < 0) return;
}

std::optional<std::string> Child::ReadLine(std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (true) {
    const auto newline = FBuffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = FBuffer.substr(0, newline);
      FBuffer.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{FOut, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(FOut, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    FBuffer.append(buffer, static_cast<size_t>(n));
  }
}

std::string Child::Ask(const std::string& line) {
  WriteLine(line);
  while (auto answer = ReadLine()) {
    if (answer->rfind("channel ", 0) == 0) {
      FHeld.push_back(*answer);
      continue;
    }
    return *answer;
  }
  return "<no answer>";
}

std::optional<std::string> Child::WaitForLineStartingWith(const std::string& prefix) {
  for (auto it = FHeld.begin(); it != FHeld.end(); ++it) {
    if (it->rfind(prefix, 0) == 0) {
      std::string found = *it;
      FHeld.erase(it);
      return found;
    }
  }
  while (auto line = ReadLine()) {
    if (line->rfind(prefix, 0) == 0) return line;
    FHeld.push_back(*line);
  }
  return std::nullopt;
}

std::string Child::Stderr() const {
  std::ifstream in(FStderr, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Child::StderrContains(const std::string& text) const {
  return Stderr().find(text) != std::string::npos;
}

size_t Child::StderrCount(const std::string& text) const {
  const std::string all = Stderr();
  size_t count = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
    ++count;
  return count;
}

std::optional<int> Child::WaitExit(std::chrono::milliseconds patience) {
  if (FExit) return FExit;
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(FPid, &status, WNOHANG) == FPid; }, patience);
  if (!ended) return std::nullopt;
  FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return FExit;
}

bool Child::Running() { return !WaitExit(std::chrono::milliseconds(0)).has_value(); }

std::string WindowProperty(unsigned long xid, const std::string& property) {
  return RunCommand({"xprop", "-id", std::to_string(xid), property}).out;
}

}  // namespace orvex::e2e
