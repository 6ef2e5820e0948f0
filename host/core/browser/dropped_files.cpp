/*
 * Reads what a reserved address asks for, the list or one file by index, and writes the list as
 * JSON for the page.
 */
#include "host/core/browser/dropped_files.h"

#include "host/wire/value.h"

namespace orvex {

std::optional<DroppedFileRequest> DroppedFileRequestOf(std::string_view uri) {
  if (uri.substr(0, kDroppedFilesAddress.size()) != kDroppedFilesAddress) return std::nullopt;
  const std::string_view rest = uri.substr(kDroppedFilesAddress.size());
  if (rest == "list") return DroppedFileRequest{true, 0};
  // An index: decimal digits only, no sign, no leading zero, a few at most.
  if (rest.empty() || rest.size() > 6 || (rest.size() > 1 && rest[0] == '0')) return std::nullopt;
  // Six digits at most keep the index at or below 999999, so the sum cannot overflow; whether a
  // file has that index is not checked here.
  std::size_t index = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return DroppedFileRequest{false, index};
}

std::string DroppedFilesJson(const std::vector<DroppedFile>& files) {
  std::string out = "[";
  for (const DroppedFile& file : files) {
    // More than the opening bracket means an object is already written, so no files give "[]".
    if (out.size() > 1) out += ',';
    out += "{\"name\":";
    bridge::AppendJsonString(out, file.name);
    out += ",\"size\":";
    bridge::AppendJsonNumber(out, static_cast<double>(file.size));
    out += ",\"lastModified\":";
    bridge::AppendJsonNumber(out, static_cast<double>(file.modifiedMs));
    out += ",\"type\":";
    bridge::AppendJsonString(out, file.type);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace orvex
