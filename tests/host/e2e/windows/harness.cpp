/*
 * Lays out installation folders for the host and runs child programs that talk in lines over
 * pipes. A test fills a sandbox first, with the program, pages or a package, and then starts a
 * child from it. Lines read from the child while looking for something else go into one held list,
 * which later waits search before they read the pipe again.
 */
#include "harness.h"

#include <unistd.h>

#include <thread>

#include "tests/support/build_paths.h"

namespace orvex::e2e {
namespace {

fs::path SandboxBase() { return fs::path(OrvexBuildPath("E2E_WORK_DIR")); }

testing::ChildOptions ChildOptionsWith(const std::map<std::string, std::string>& env,
                                       const fs::path& stderrFile) {
  testing::ChildOptions options;
  options.env.insert(env.begin(), env.end());
  options.inputPipe = true;
  options.outputPipe = true;
  options.stderrFile = stderrFile;
  return options;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once even with zero patience, and
// one that comes true during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Sandbox::Sandbox(const std::string& name) : FFolder(SandboxBase(), name) {
  fs::create_directories(Resource());
}

void Sandbox::InstallHost(const fs::path& fromFile) {
  const fs::path host = fromFile.empty() ? fs::path(OrvexBuildPath("HOST_EXE")) : fromFile;
  const fs::path bin = fs::path(OrvexBuildPath("HOST_EXE")).parent_path();
  std::error_code ec;
  // Making a hard link fails when the name is taken, so an earlier program goes first. Only this
  // name is removed; a file it was linked to stays.
  fs::remove(Program(), ec);
  // /proc/self/exe names the link it ran through, so a hard link is as good
  // as a copy and much cheaper.
  fs::create_hard_link(host, Program(), ec);
  // A link cannot cross file systems, for example. The copy takes no error code, so if it fails
  // too it throws.
  if (ec) fs::copy_file(host, Program(), fs::copy_options::overwrite_existing);
  fs::permissions(Program(), fs::perms::owner_all, fs::perm_options::add);
  for (const char* folder : {"webext", "gstreamer"})
    if (fs::exists(bin / folder) && !fs::exists(Root() / folder))
      fs::create_directory_symlink(bin / folder, Root() / folder);
  if (fs::exists(bin / "Orvex.png"))
    fs::copy_file(bin / "Orvex.png", Root() / "Orvex.png", fs::copy_options::overwrite_existing);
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
  testing::WriteFileBytes(Root() / relative, text);
}

fs::path TestPackage(const std::string& name) {
  return fs::path(OrvexBuildPath("E2E_PACKAGES_DIR")) / (name + ".pkg");
}
fs::path TestPages(const std::string& name) {
  return fs::path(OrvexBuildPath("E2E_PAGES_DIR")) / name;
}

Child::StderrFile::StderrFile() {
  // The process id keeps apart test processes sharing the folder, and the counter keeps apart
  // children of one process.
  static int counter = 0;
  path = SandboxBase() /
         ("stderr-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".txt");
  fs::create_directories(path.parent_path());
}

Child::StderrFile::~StderrFile() {
  std::error_code ec;
  fs::remove(path, ec);
}

// FStderr is declared before FProcess, so its path is ready when the options are built.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
    : FProcess(argv, ChildOptionsWith(env, FStderr.path)) {}

// If "channel a" and then "ok" arrive, the first is held and "ok" is returned. Patience applies to
// each line read, not to the whole call.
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
      // A held line is handed out once, so waiting again for the same prefix needs another line.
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

bool Child::StderrContains(const std::string& text) const {
  return Stderr().find(text) != std::string::npos;
}

size_t Child::StderrCount(const std::string& text) const {
  const std::string all = Stderr();
  size_t count = 0;
  // The search resumes after each match, so overlaps do not count: "aa" occurs once in "aaa".
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
    ++count;
  return count;
}

}  // namespace orvex::e2e
