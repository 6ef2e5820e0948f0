#pragma once
// Files the user drags onto a window, for its package pages: WebKitGTK hands
// pages no File objects for a drop from another program, so the host answers
// a reserved package address with the list of the dragged files and with
// each file's bytes, and a script in the page puts File objects on the drag
// events (host/webext/dropped_files_script.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The reserved address's prefix; "list" or a file's index follows it.
inline constexpr std::string_view kDroppedFilesAddress = "orvex://app/.orvex-drop/";

struct DroppedFileRequest {
  bool list = false;
  std::size_t index = 0;  // when not the list
};

// What an address of the package scheme asks of the dropped files; nothing
// when it is not the reserved address or names no such thing.
std::optional<DroppedFileRequest> DroppedFileRequestOf(std::string_view uri);

struct DroppedFile {
  std::string name;  // the file's own name, without its folder
  std::uint64_t size = 0;
  std::int64_t modifiedMs = 0;  // since the epoch
  std::string type;             // a MIME type, or empty
};

// [{"name":..., "size":..., "lastModified":..., "type":...}, ...]
std::string DroppedFilesJson(const std::vector<DroppedFile>& files);

}  // namespace orvex
