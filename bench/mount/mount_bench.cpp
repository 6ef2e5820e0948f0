// Times mounting a package into the package table against `bsdtar -xf` of the
// same package into a tmpfs folder, side by side in one run.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct MountFigures {
  double seconds;
  std::size_t files;
  std::uint64_t bytes;
};

MountFigures TimeMount(const std::string& package) {
  orvex::PackageTable table;
  const auto start = Clock::now();
  table.MountFile(package, "");
  const auto stop = Clock::now();
  std::uint64_t bytes = 0;
  for (const auto& entry : table.Entries()) bytes += entry.Stream->size();
  return {Seconds(start, stop), table.Size(), bytes};
}

struct ExtractFigures {
  double seconds;
  long maxRssKiB;
};

ExtractFigures TimeBsdtar(const std::string& package, const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> argv = {"bsdtar", "-xf", package, "-C", folder};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "bsdtar", nullptr, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start bsdtar\n");
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto stop = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bsdtar failed\n");
    std::exit(1);
  }
  std::filesystem::remove_all(folder);
  return {Seconds(start, stop), usage.ru_maxrss};
}

long MaxRssKiB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvex-bench-mount PACKAGE [REPETITIONS] [TMPFS_FOLDER]\n");
    return 2;
  }
  const std::string package = argv[1];
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::string folder = (argc > 3 ? std::string(argv[3]) : std::string("/dev/shm")) +
                             "/orvex-bench-mount-" + std::to_string(getpid());

  // One untimed round of each warms the page cache and the allocator. bsdtar
  // goes first: a spawned child's peak memory counts the parent's as it was at
  // the exec, so only while this process is still small is bsdtar's own peak seen.
  const ExtractFigures firstExtract = TimeBsdtar(package, folder);
  const MountFigures warm = TimeMount(package);
  std::printf("package %s: %zu files, %.1f MB unpacked\n", package.c_str(), warm.files,
              static_cast<double>(warm.bytes) / (1024 * 1024));

  std::vector<double> mounts, extracts;
  for (int i = 0; i < repetitions; ++i) {
    // Alternate which goes first, so neither always meets a warmer machine.
    if (i % 2 == 0) {
      mounts.push_back(TimeMount(package).seconds);
      extracts.push_back(TimeBsdtar(package, folder).seconds);
    } else {
      extracts.push_back(TimeBsdtar(package, folder).seconds);
      mounts.push_back(TimeMount(package).seconds);
    }
    std::printf("round %d: mount %.1f ms, bsdtar -xf %.1f ms\n", i + 1, mounts.back() * 1000,
                extracts.back() * 1000);
  }
  const double mountMedian = Median(mounts);
  const double extractMedian = Median(extracts);
  std::printf("median: mount %.1f ms, bsdtar -xf %.1f ms, ratio %.3f (target <= 1.25)\n",
              mountMedian * 1000, extractMedian * 1000, mountMedian / extractMedian);
  std::printf("peak memory: this process %.1f MB, bsdtar %.1f MB\n",
              static_cast<double>(MaxRssKiB(RUSAGE_SELF)) / 1024,
              static_cast<double>(firstExtract.maxRssKiB) / 1024);
  return 0;
}
