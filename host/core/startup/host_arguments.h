#pragma once
// The host's command line. A product starts Orvex without arguments; page
// authors run a folder of loose files while they work on it:
//   Orvex --app DIR [--inspect]
// DIR may also be a package file (app.pkg), run as a product would run it.
// or with the environment variable ORVEX_APP_DIR=DIR.

#include <optional>
#include <string>
#include <vector>

namespace orvex {

inline constexpr const char* kAppFolderVariable = "ORVEX_APP_DIR";

struct HostArguments {
  // The folder of loose files to run instead of the product's package;
  // empty for the product itself.
  std::string AppFolder;
  // The web inspector on the context menu, as preload.json's "Debug".
  bool Inspect = false;
  // --help / -h and --version: print and end, nothing starts.
  bool Help = false;
  bool Version = false;
  // --dev-server URL: the start page is a development server's address
  // (http://127.0.0.1:5173/), trusted with the bridge for this run only.
  // Wins over preload.json's "DevServer".
  std::string DevServer;
};

struct HostArgumentsResult {
  HostArguments Arguments;
  std::string Error;  // empty when the command line was understood
  // Arguments the host does not know. The product's program always ran
  // whatever its command line held (a desktop entry may pass a file), so
  // they are reported and otherwise ignored.
  std::vector<std::string> Ignored;
};

// `args` without the program name; `appFolderVariable` is the value of
// ORVEX_APP_DIR (nullopt when unset). The command line wins over the
// variable. --app without a folder is an error; unknown arguments are
// listed in Ignored.
HostArgumentsResult ParseHostArguments(const std::vector<std::string>& args,
                                       const std::optional<std::string>& appFolderVariable);

}  // namespace orvex
