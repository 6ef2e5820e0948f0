// The uninstall worker's folder delete against rm -rf, on the same tree of
// 20,000 files in 2,000 folders, alternating, several rounds. Prints each
// round and the medians, and the ratio worker / rm -rf.
//
// usage: orvex-bench-uninstaller-removal [ROUNDS] [PARENT FOLDER]
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "uninstaller/util/files/tree_operations.h"
#include "uninstaller/util/text/convert.h"

namespace {

using Clock = std::chrono::steady_clock;

// 40 folders of 49 subfolders each (2,000 folders with the top ones and the
// root's own), 10 files of 1 KiB in each subfolder and the rest spread over
// the top folders: 20,000 files.
void MakeTree(const std::string& root) {
  const std::string data(1024, 'x');
  ::mkdir(root.c_str(), 0755);
  int files = 0;
  int folders = 1;
  auto file = [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      if (::write(fd, data.data(), data.size()) < 0) std::perror("write");
      ::close(fd);
      ++files;
    }
  };
  for (int top = 0; top < 40; ++top) {
    const std::string a = root + "/lib" + std::to_string(top);
    ::mkdir(a.c_str(), 0755);
    ++folders;
    for (int sub = 0; sub < 49 && folders < 2000; ++sub) {
      const std::string b = a + "/part" + std::to_string(sub);
      ::mkdir(b.c_str(), 0755);
      ++folders;
      for (int f = 0; f < 10; ++f) file(b + "/file" + std::to_string(f) + ".dat");
    }
  }
  for (int i = 0; files < 20000; ++i)
    file(root + "/lib" + std::to_string(i % 40) + "/extra" + std::to_string(i));
  ::sync();
}

double RemoveWithWorker(const std::string& root) {
  const auto start = Clock::now();
  orvex::util::RemoveDirectoryTree(orvex::util::Utf8ToWide(root));
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double RemoveWithRm(const std::string& root) {
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("rm", "rm", "-rf", root.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  std::string parent = argc > 2 ? argv[2] : "/var/tmp";
  std::string pattern = parent + "/orvex-removal-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string tree = pattern + "/install";
  std::vector<double> worker;
  std::vector<double> rm;
  for (int round = 0; round < rounds; ++round) {
    MakeTree(tree);
    worker.push_back(RemoveWithWorker(tree));
    MakeTree(tree);
    rm.push_back(RemoveWithRm(tree));
    std::printf("round %d: worker %.1f ms, rm -rf %.1f ms\n", round + 1, worker.back(), rm.back());
  }
  ::rmdir(pattern.c_str());
  const double w = Median(worker);
  const double r = Median(rm);
  std::printf("median: worker %.1f ms, rm -rf %.1f ms, ratio %.3f (target <= 1.10)\n", w, r, w / r);
  return 0;
}
