#include "host/core/startup/resource_folder.h"

#if __has_include("host/core/log/program_location.h")
#include "host/core/log/program_location.h"
#define ORVEX_STARTUP_HAS_PROGRAM_LOCATION 1
#else
#include <unistd.h>
#endif

namespace orvex {

std::string ResourceFolderOf(std::string_view programPath) {
  const auto slash = programPath.rfind('/');
  std::string folder = slash == std::string_view::npos ? std::string()
                                                       : std::string(programPath.substr(0, slash + 1));
  return folder + "resource/";
}

const std::string& ResourceFolder() {
#ifdef ORVEX_STARTUP_HAS_PROGRAM_LOCATION
  static const std::string folder = ResourceFolderOf(ProgramPath().string());
#else
  static const std::string folder = [] {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return ResourceFolderOf(n > 0 ? std::string_view(path, static_cast<std::size_t>(n)) : "");
  }();
#endif
  return folder;
}

}  // namespace orvex
