// Mounting a package into the package table, and reading its first page,
// against `bsdtar -xf` of the same package into a tmpfs folder. Each figure
// comes from a process of its own, so its memory is its own; run.sh runs
// them in turns and prints the medians against their targets.
//
//   orvex-bench-mount mount PKG      the mount; the first page's bytes; memory
//   orvex-bench-mount whole PKG      the first page after every entry has been
//                                    inflated (what a mount cost when it
//                                    unpacked the whole package)
//   orvex-bench-mount bsdtar PKG DIR bsdtar -xf PKG -C DIR, its time and peak
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/package/package_table.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kFirstPage = "/web/index.html";

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double ResidentMB() {
  std::FILE* file = std::fopen("/proc/self/statm", "re");
  unsigned long long size = 0, resident = 0;
  if (file == nullptr || std::fscanf(file, "%llu %llu", &size, &resident) != 2) std::exit(1);
  std::fclose(file);
  return static_cast<double>(resident * sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double PeakMB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

int Mount(const std::string& package) {
  const double before = ResidentMB();
  orvex::PackageTable table;
  const auto start = Clock::now();
  table.MountFile(package, "");
  const auto mounted = Clock::now();
  const double afterMount = ResidentMB();
  const auto page = table.GetVFStream(package + kFirstPage);
  const auto firstPage = Clock::now();
  if (!page || page->empty()) return 1;
  // What the table holds for its index: each entry's name twice (the entry
  // and its folded key) and its record, hash node and place.
  double index = 0;
  for (const auto& entry : table.Entries()) index += 2 * entry.Name.size() + 200;
  std::printf("entries %zu\n", table.Size());
  std::printf("RESULT mount-ms %.2f\n", Ms(start, mounted));
  std::printf("RESULT first-page-ms %.2f\n", Ms(start, firstPage));
  std::printf("RESULT memory-after-mount-MB %.2f\n", afterMount - before);
  std::printf("RESULT index-MB %.2f\n", index / (1 << 20));
  std::printf("RESULT peak-MB %.2f\n", PeakMB(RUSAGE_SELF));
  return 0;
}

int Whole(const std::string& package) {
  orvex::PackageTable table;
  table.SetEntryCacheLimit(UINT64_MAX);
  const auto start = Clock::now();
  table.MountFile(package, "");
  std::vector<orvex::VFStream> all;
  for (const auto& entry : table.Entries()) all.push_back(table.GetVFStream(entry.Name));
  const auto page = table.GetVFStream(package + kFirstPage);
  const auto firstPage = Clock::now();
  if (!page || page->empty()) return 1;
  std::printf("RESULT whole-first-page-ms %.2f\n", Ms(start, firstPage));
  std::printf("RESULT whole-peak-MB %.2f\n", PeakMB(RUSAGE_SELF));
  return 0;
}

int Bsdtar(const std::string& package, const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> argv = {"bsdtar", "-xf", package, "-C", folder};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "bsdtar", nullptr, nullptr, args.data(), environ) != 0) return 1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto stop = Clock::now();
  std::filesystem::remove_all(folder);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("RESULT bsdtar-ms %.2f\n", Ms(start, stop));
  std::printf("RESULT bsdtar-peak-MB %.2f\n", static_cast<double>(usage.ru_maxrss) / 1024);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "mount") return Mount(argv[2]);
  if (mode == "whole") return Whole(argv[2]);
  if (mode == "bsdtar" && argc > 3) return Bsdtar(argv[2], argv[3]);
  std::fprintf(stderr, "usage: orvex-bench-mount mount|whole PKG | bsdtar PKG DIR\n");
  return 2;
}
