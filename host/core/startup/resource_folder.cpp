/*
 * Derives the resource folder from the program's path unless UseResourceFolder has stored another
 * one.
 */
#include "host/core/startup/resource_folder.h"

#include "host/core/log/program_location.h"

namespace orvex {

std::string ResourceFolderOf(std::string_view programPath) {
  const auto slash = programPath.rfind('/');
  // The slash stays in the folder part: "/opt/x/orvex" gives "/opt/x/resource/".
  std::string folder = slash == std::string_view::npos
                           ? std::string()
                           : std::string(programPath.substr(0, slash + 1));
  return folder + "resource/";
}

namespace {

std::string& ChosenResourceFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

void UseResourceFolder(const std::string& folder) {
  // Empty text gets no slash, because ResourceFolder takes empty as no choice made.
  ChosenResourceFolder() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

const std::string& ResourceFolder() {
  if (!ChosenResourceFolder().empty()) return ChosenResourceFolder();
  static const std::string folder = ResourceFolderOf(ProgramPath().string());
  return folder;
}

}  // namespace orvex
