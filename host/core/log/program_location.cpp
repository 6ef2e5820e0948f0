/*
 * Answers the program's path from an override guarded by a mutex, or else from the /proc/self/exe
 * link, which is read once and kept; folder and base name derive from that answer.
 */
#include "host/core/log/program_location.h"

#include <mutex>
#include <system_error>

namespace orvex {
namespace {

std::mutex gMutex;
std::filesystem::path gOverride;

const std::filesystem::path& RealProgramPath() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto resolved = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed read is kept too, as an empty path.
    return ec ? std::filesystem::path() : resolved;
  }();
  return path;
}

}  // namespace

std::filesystem::path ProgramPath() {
  {
    std::lock_guard lock(gMutex);
    if (!gOverride.empty()) {
      return gOverride;
    }
  }
  return RealProgramPath();
}

std::filesystem::path ProgramFolder() { return ProgramPath().parent_path(); }

std::string ProgramBaseName() { return ProgramPath().stem().string(); }

void SetProgramPathOverride(const std::filesystem::path& path) {
  std::lock_guard lock(gMutex);
  gOverride = path;
}

}  // namespace orvex
