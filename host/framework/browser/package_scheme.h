#pragma once
// The package URI scheme: every local file a page reads arrives here as
// "orvex://app/abs/path" and is answered from the package table first
// (case-insensitive names), then from the disk inside the served folders,
// else with a 404 answer.
// HTTP byte ranges are honoured so media inside a package can seek.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/framework/glib_holders.h"

namespace orvex {

class PackageTable;
class ServedFolders;

// A disk file the scheme serves. It is read with plain reads while WebKit
// takes its bytes, never mapped: a file that shrinks meanwhile (rewritten by
// an editor, cut by a log rotation) only ends the answer early, where a
// mapping would kill the process with SIGBUS on the first page past the new
// end.
class ServedDiskFile {
 public:
  // Null when `path` is not a regular file that can be opened.
  static std::unique_ptr<ServedDiskFile> Open(const std::string& path);
  ~ServedDiskFile();
  ServedDiskFile(const ServedDiskFile&) = delete;
  ServedDiskFile& operator=(const ServedDiskFile&) = delete;

  // The size when the file was opened: what the answer announces.
  std::uint64_t Size() const { return size_; }
  // Up to `limit` bytes from the start, for guessing the content type.
  std::string Head(std::size_t limit) const;
  // A stream of at most `length` bytes from `offset`, reading the file as it
  // is now; it has its own descriptor, so it may outlive this object.
  GObjectPtr<GInputStream> Stream(std::uint64_t offset, std::uint64_t length) const;

 private:
  ServedDiskFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

// What the scheme answers for a local path: the package entry, else the disk
// file inside the served folders. The media endpoint serves the same, so
// both reach exactly the same files.
struct SchemeContent {
  std::uint64_t size = 0;
  std::string mimeType;
  // `length` bytes from `first` (both inside the content), streamed without
  // copying the whole; the stream may outlive this object.
  std::function<GObjectPtr<GInputStream>(std::uint64_t first, std::uint64_t length)> body;
};
std::optional<SchemeContent> FindSchemeContent(const PackageTable& table, const std::string& path);

// Confines the scheme's disk answers to `folders` (the host: its resource
// folder and those preload.json names). Set before the first page loads. A
// program that never sets it serves every readable disk file, which only
// test programs that load pages from anywhere may rely on.
void SetServedDiskFolders(const ServedFolders& folders);

// Root mode's history routes: a page address below the package root that
// names no file and no file type ("/settings/profile"), asked for as a
// document, is answered with this page (the start page's local path), as web
// servers answer single-page applications. Empty (the default): not found.
void SetHistoryRoutePage(const std::string& path);

// Registers the scheme on the context as local, secure and CORS-enabled.
// The table must outlive the context (both live for the whole process).
void RegisterPackageScheme(WebKitWebContext* context, const PackageTable& table);

}  // namespace orvex
