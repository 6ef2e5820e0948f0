#pragma once
// Finding the application package at start-up, mounting it and reading its
// start-up description: everything the main window needs before it exists.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/package/package_table.h"
#include "host/core/startup/preload_config.h"

namespace orvex {

inline constexpr std::string_view kPreloadFileName = "preload.json";
inline constexpr std::string_view kAppPackageName = "app.pkg";
inline constexpr std::string_view kPreloadFailedText = "Load preload.json failed!";
inline constexpr std::string_view kPreloadExceptionPrefix = "Load preload.json Exception :\r\n";

// Where the package was found.
enum class LoadMode : int {
  LooseFiles = 0,       // resource/preload.json
  PackageFile = 1,      // resource/app.pkg
  AppendedPackage = 2,  // appended to the executable, mounted as resource/app.pkg
};

enum class StartupFailure {
  None,
  PreloadFailed,     // no description, or one that does not parse or lacks "url"
  PreloadException,  // an error while reading the description
  PackageError,      // a package could not be mounted
};

struct StartupResult {
  LoadMode Mode = LoadMode::LooseFiles;
  TPreloadConfig Config;
  // What the main window loads: resource folder + Url, or resource folder +
  // "app.pkg/" + Url for a mounted package (the Url is not tidied).
  std::string Address;
  // With "ServeAtRoot": the folder served at the package origin's root (the
  // resource folder, or "<resource>/app.pkg/"), and Address is the start
  // page's URL under it ("orvex://app/index.html"). Empty otherwise.
  std::string RootFolder;
  StartupFailure Failure = StartupFailure::None;
  // The text to show the user when Failure is not None: "Load preload.json
  // failed!" followed by a line naming the file and what is wrong with it
  // (line, column and reason), "Load preload.json Exception :\r\n" +
  // message, or the package error's message.
  std::string FailureText;

  bool Ok() const { return Failure == StartupFailure::None; }
};

// Tries, in order: <resource>/preload.json on disk (load mode 0);
// <resource>/app.pkg mounted into `table` holding preload.json (mode 1); a
// package appended to `programPath`, mounted with <resource>/app.pkg as its
// virtual folder, replacing mode 1's table (mode 2). Writes "LoadMode : %d".
// Never throws; failures come back in the result.
StartupResult SelectAndMount(const std::string& programPath, const std::string& password,
                             PackageTable& table);

// The development form: `folder` (a resource folder, ending in "/") must
// hold a loose preload.json (load mode 0); no package is looked for.
StartupResult SelectLooseFolder(const std::string& folder);

// A package file run directly: `packageFile` is mounted into `table` as
// `folder` (a resource folder, ending in "/") + "app.pkg", as a product's
// package is (load mode 1), whatever the file's own name.
StartupResult SelectPackageFile(const std::string& folder, const std::string& packageFile,
                                const std::string& password, PackageTable& table);

}  // namespace orvex
