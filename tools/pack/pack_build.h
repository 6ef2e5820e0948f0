#pragma once
// Building a package: a ZIP of a folder's files, byte-for-byte reproducible.

#include <string>
#include <vector>

namespace orvex::pack {

struct BuildOptions {
  std::string SourceFolder;
  std::string OutputFile;
  // Patterns of files and folders left out besides the defaults and the
  // folder's ignore file, in ExcludeRules' syntax ("CMakeLists.txt",
  // "docs/", "*.map").
  std::vector<std::string> Excludes;
  // Packs hidden files, node_modules and the typings too, and reads no
  // ignore file; only Excludes leave anything out.
  bool Everything = false;
  // Keeps preload.json's "Debug": true. Without it a package never offers
  // end users the inspector, whose console can call the whole bridge.
  bool KeepDebug = false;
  // Modification time stamped on every entry (seconds since 1970, UTC).
  long long Timestamp = 0;
};

struct BuildReport {
  // What the rules left out, folders once ("node_modules/"), in path order.
  std::vector<std::string> LeftOut;
  // preload.json asked for debugging and the package has it off.
  bool DebugTurnedOff = false;
};

// The time stamped on entries: SOURCE_DATE_EPOCH when set, else 2000-01-01.
long long DefaultPackageTimestamp();

// Every regular file below the folder that the rules keep (symbolic links to
// files followed, folders not recorded), sorted by relative path byte by
// byte, deflated. The output is written beside its final name and renamed
// into place. Throws std::runtime_error with a message for the user.
BuildReport BuildPackage(const BuildOptions& options);

}  // namespace orvex::pack
