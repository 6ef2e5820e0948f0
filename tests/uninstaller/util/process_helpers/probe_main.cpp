// util_process_probe: a child program for the process helpers' tests.
//
//   hold [ARG...]          wait until standard input ends
//   hold-sealed [ARG...]   the same, with its executable sealed off from other
//                          processes of its user (not dumpable), as a setuid
//                          program is
//   kill-self              try to end itself every way; print "alive R" (R: still listed)
//   kill NAME...           KillProcess(list); print 1 or 0
//   mutex NAME             print the results of two CreateSingletonMutex calls,
//                          then hold the lock until standard input ends
//   report FILE [ARG...]   write uid, home, cwd and the arguments to FILE
//   emit COUNT CODE        write COUNT bytes ("abc...z" repeated), exit with CODE
//   shell-wait FILE PARAMS print ShellExecuteAndWait's result
//   run-as-shell PROGRAM   print RunAsShellUser's result
//   shell-low FILE PARAMS  print ShellExecuteLow's result (operation "open")
#include <limits.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "uninstaller/util/process/process.h"
#include "uninstaller/util/process/shell_execute.h"
#include "uninstaller/util/process/shell_user_start.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

std::wstring OwnName() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  return AnsiToWide(path.substr(path.rfind('/') + 1));
}

std::wstring Upper(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  }
  return text;
}

void WaitForEndOfInput() {
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
}

int Report(int argc, char** argv) {
  std::ofstream out(argv[2], std::ios::trunc);
  char cwd[PATH_MAX] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  const char* home = std::getenv("HOME");
  out << "uid=" << getuid() << "\nhome=" << (home ? home : "") << "\ncwd=" << cwd << "\n";
  for (int i = 3; i < argc; ++i) out << "arg=" << argv[i] << "\n";
  return out ? 0 : 1;
}

int Emit(long count, int code) {
  std::string data;
  for (long i = 0; i < count; ++i) data += static_cast<char>('a' + i % 26);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(STDOUT_FILENO, data.data() + done, data.size() - done);
    if (n <= 0) return 99;
    done += static_cast<size_t>(n);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "hold") {
    WaitForEndOfInput();
    return 0;
  }
  if (command == "hold-sealed") {
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return 1;
    std::printf("sealed\n");
    std::fflush(stdout);
    WaitForEndOfInput();
    return 0;
  }
  if (command == "kill-self") {
    const std::wstring self = OwnName();
    KillProcess(std::vector<std::wstring>{self, Upper(self)});
    KillProcess(self);
    KillProcessById(static_cast<std::uint32_t>(getpid()));
    KillProcessTree(static_cast<std::uint32_t>(getpid()));
    std::printf("alive %d\n", IsAnyProcessRunning({self}) ? 1 : 0);
    return 0;
  }
  if (command == "kill") {
    std::vector<std::wstring> names;
    for (int i = 2; i < argc; ++i) names.push_back(AnsiToWide(argv[i]));
    std::printf("%d\n", KillProcess(names) ? 1 : 0);
    return 0;
  }
  if (command == "mutex" && argc == 3) {
    const std::wstring name = AnsiToWide(argv[2]);
    const int first = CreateSingletonMutex(name);
    const int second = CreateSingletonMutex(name);
    std::printf("%d %d\n", first, second);
    std::fflush(stdout);
    WaitForEndOfInput();
    return 0;
  }
  if (command == "report" && argc >= 3) return Report(argc, argv);
  if (command == "emit" && argc == 4) return Emit(std::atol(argv[2]), std::atoi(argv[3]));
  if (command == "shell-wait" && argc == 4) {
    std::printf("%d\n", ShellExecuteAndWait(AnsiToWide(argv[2]), AnsiToWide(argv[3]), 1) ? 1 : 0);
    return 0;
  }
  if (command == "run-as-shell" && argc == 3) {
    std::printf("%d\n", RunAsShellUser(AnsiToWide(argv[2])) ? 1 : 0);
    return 0;
  }
  if (command == "shell-low" && argc == 4) {
    const bool ok = ShellExecuteLow(AnsiToWide(argv[2]), std::wstring(L"open"), AnsiToWide(argv[3]),
                                    std::nullopt, 0);
    std::printf("%d\n", ok ? 1 : 0);
    return 0;
  }
  std::fprintf(stderr, "util_process_probe: unknown command\n");
  return 64;
}
