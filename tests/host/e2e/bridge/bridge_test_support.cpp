/*
 * Picks reports out of the test host's output and reads process facts from /proc, where an entry
 * that can't be read counts as no process.
 */
#include "bridge_test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvex::e2e {
namespace {

// Parent pid and command name of a process, from /proc.
bool ReadStat(pid_t pid, pid_t& parent, std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // The name may itself hold spaces or parentheses, so the last ')' ends it: "7 (a) b) S 1" gives
  // "a) b", then state S and parent 1.
  const auto open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  char state;
  rest >> state >> parent;
  return true;
}

}  // namespace

std::string NextReport(Child& host, std::chrono::milliseconds patience) {
  for (;;) {
    // Each line read gets the full patience anew, so skipped lines can stretch the total wait.
    auto line = host.ReadLine(patience);
    if (!line) return "<no report>";
    if (line->rfind("report ", 0) == 0) return line->substr(7);
  }
}

std::set<pid_t> WebProcessesOf(pid_t root) {
  std::set<pid_t> tree{root}, web;
  // A child may be listed before its parent, so passes repeat until one adds nothing.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      pid_t parent = 0;
      std::string command;
      if (tree.contains(pid) || !ReadStat(pid, parent, command) || !tree.contains(parent)) continue;
      tree.insert(pid);
      grew = true;
      // Linux cuts command names to 15 characters, hence the missing last "s".
      if (command.rfind("WebKitWebProces", 0) == 0) web.insert(pid);
    }
  }
  return web;
}

bool Alive(pid_t pid) {
  pid_t parent;
  std::string name;
  // The name check keeps a reused pid from counting.
  return ReadStat(pid, parent, name) && name.rfind("WebKitWebProces", 0) == 0;
}

long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace orvex::e2e
