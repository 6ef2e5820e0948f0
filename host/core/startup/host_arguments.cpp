/*
 * Builds a HostArgumentsResult in one pass from left to right, starting from the environment's
 * folder so that a later --app overwrites it. A repeated option keeps its last value. The first
 * option without its value ends the pass with Error set, and whatever was gathered before it stays
 * in the result.
 */
#include "host/core/startup/host_arguments.h"

namespace orvex {

HostArgumentsResult ParseHostArguments(const std::vector<std::string>& args,
                                       const std::optional<std::string>& appFolderVariable) {
  HostArgumentsResult result;
  if (appFolderVariable) result.Arguments.AppFolder = *appFolderVariable;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--inspect") {
      result.Arguments.Inspect = true;
    } else if (arg == "--help" || arg == "-h") {
      result.Arguments.Help = true;
    } else if (arg == "--version") {
      result.Arguments.Version = true;
    } else if (arg == "--app") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        result.Error = "--app needs a folder";
        return result;
      }
      // The index moves past the value, so the loop does not read it again as an argument.
      result.Arguments.AppFolder = args[++i];
    } else if (arg == "--dev-server") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        result.Error = "--dev-server needs an address";
        return result;
      }
      result.Arguments.DevServer = args[++i];
    } else if (arg.rfind("--dev-server=", 0) == 0) {
      // 13 is the length of "--dev-server=", so "--dev-server=abc" leaves "abc".
      result.Arguments.DevServer = arg.substr(13);
      if (result.Arguments.DevServer.empty()) {
        result.Error = "--dev-server needs an address";
        return result;
      }
    } else if (arg.rfind("--app=", 0) == 0) {
      result.Arguments.AppFolder = arg.substr(6);
      if (result.Arguments.AppFolder.empty()) {
        result.Error = "--app needs a folder";
        return result;
      }
    } else {
      result.Ignored.push_back(arg);
    }
  }
  return result;
}

}  // namespace orvex
