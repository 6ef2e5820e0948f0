#pragma once
// The start-up description "preload.json": which page the main window opens and
// how the window is placed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/startup/bridge_permissions.h"

namespace orvex {

struct TPreloadConfig {
  std::string Url;            // "MainWindow.url", required text
  std::string Title;          // "MainWindow.Title" when it is text, else empty
  std::int32_t Left = 0;      // "MainWindow.Left"
  std::int32_t Top = 0;       // "MainWindow.Top"
  std::int32_t Width = 800;   // "MainWindow.Width"
  std::int32_t Height = 600;  // "MainWindow.Height"
  bool Center = false;        // "MainWindow.Center"
  bool TransParent = false;   // "MainWindow.Transparent"
  // "Disk.Folders": folders besides the resource folder whose files the
  // package scheme may serve from the disk, as written (relative to the
  // resource folder, or absolute). Items that are not text are left out.
  std::vector<std::string> DiskFolders;
  // "Bridge.TrustedOrigins": origins whose pages get the script bridge besides
  // the package's own. Items that are not text are left out.
  std::vector<std::string> TrustedOrigins;
  BridgePermissionList BridgePermissions;  // "Bridge.Permissions"
  // "AppId": names the folders the application's stored data (local
  // storage, IndexedDB) and caches live in; empty when absent or not a
  // valid id (see IsValidAppId), which keeps the folders named after the
  // program file.
  std::string AppId;
  bool Debug = false;  // "Debug": the web inspector on the context menu
  // "ServeAtRoot": the application's folder is the root of the package
  // origin (SetPackageRootFolder), as a web server would serve it.
  bool ServeAtRoot = false;
  // "DevServer": a development server's address the main window opens
  // instead of "url" when the application runs from its folder (Orvex --app);
  // a product's package never uses it. Empty when absent or not text.
  std::string DevServer;
};

// An application id: 1 to 128 characters of letters, digits, ".", "_" and
// "-", starting with a letter or a digit ("com.example.Notes"). It becomes a
// folder name, so nothing else may be in it.
bool IsValidAppId(std::string_view id);

// Reads a description from its UTF-8 JSON text. nullopt when the text does not
// parse, or has no "MainWindow" object whose "url" is text. Member names are
// matched exactly. An optional member that is present but not of the field's
// kind (a JSON integer within 32 bits; true or false) leaves the field as it is;
// so does a width or height below 1. Throws OutsideJsonLimitError when the text
// is over the limits of outside JSON (host/core/text/outside_json.h).
std::optional<TPreloadConfig> ParsePreloadConfig(std::span<const std::uint8_t> json);
std::optional<TPreloadConfig> ParsePreloadConfig(std::string_view json);

// Why ParsePreloadConfig refuses the text, for a person to act on: "line 3,
// column 1: syntax error while parsing object key - unexpected '}'; expected
// string literal", or which required member is missing. Empty when the text
// is accepted.
std::string PreloadConfigProblem(std::string_view json);

}  // namespace orvex
