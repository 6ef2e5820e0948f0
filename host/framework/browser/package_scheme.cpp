#include "host/framework/browser/package_scheme.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/browser/byte_range.h"
#include "host/core/browser/disk_names.h"
#include "host/core/browser/dropped_files.h"
#include "host/core/browser/package_uri.h"
#include "host/core/browser/served_folders.h"
#include "host/core/log/log.h"
#include "host/core/package/package_table.h"
#include "host/framework/browser/file_drop.h"
#include "host/framework/glib_holders.h"

namespace orvex {
namespace {

// ---- a stream over part of a disk file --------------------------------------

// Reads with pread from its own descriptor, so streams of one file never
// disturb each other's position. GIO runs the reads on its worker threads
// when WebKit reads asynchronously.
struct DiskRangeStream {
  GInputStream parent;
  int fd;
  guint64 offset;
  guint64 remaining;
};
struct DiskRangeStreamClass {
  GInputStreamClass parent;
};

G_DEFINE_TYPE(DiskRangeStream, disk_range_stream, G_TYPE_INPUT_STREAM)

gssize DiskRangeStreamRead(GInputStream* stream, void* buffer, gsize count,
                           GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<DiskRangeStream*>(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  count = static_cast<gsize>(std::min<guint64>(count, self->remaining));
  if (count == 0 || self->fd < 0) return 0;
  ssize_t n;
  do {
    n = ::pread(self->fd, buffer, count, static_cast<off_t>(self->offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int saved = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(saved), g_strerror(saved));
    return -1;
  }
  // Nothing more where bytes were announced: the file has become shorter
  // since it was opened, and the answer ends with what was there.
  if (n == 0) self->remaining = 0;
  self->offset += static_cast<guint64>(n);
  self->remaining -= std::min<guint64>(self->remaining, static_cast<guint64>(n));
  return n;
}

gboolean DiskRangeStreamClose(GInputStream* stream, GCancellable*, GError**) {
  auto* self = reinterpret_cast<DiskRangeStream*>(stream);
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
  return TRUE;
}

void DiskRangeStreamFinalize(GObject* object) {
  auto* self = reinterpret_cast<DiskRangeStream*>(object);
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
  G_OBJECT_CLASS(disk_range_stream_parent_class)->finalize(object);
}

void disk_range_stream_class_init(DiskRangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = DiskRangeStreamFinalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = DiskRangeStreamRead;
  G_INPUT_STREAM_CLASS(klass)->close_fn = DiskRangeStreamClose;
}

void disk_range_stream_init(DiskRangeStream* self) { self->fd = -1; }

// ---- answering -------------------------------------------------------------

// The whole content of one package entry, without copying: the bytes are
// shared with the table.
GBytesPtr BytesOfEntry(std::shared_ptr<const std::vector<uint8_t>> entry) {
  auto* keeper = new std::shared_ptr<const std::vector<uint8_t>>(std::move(entry));
  return GBytesPtr(g_bytes_new_with_free_func(
      (*keeper)->data(), (*keeper)->size(),
      [](gpointer p) { delete static_cast<decltype(keeper)>(p); }, keeper));
}

GObjectPtr<GInputStream> MemoryStream(GBytes* bytes) {
  return GObjectPtr<GInputStream>(g_memory_input_stream_new_from_bytes(bytes));
}

constexpr std::size_t kSniffLength = 4096;

std::string MimeTypeOf(const std::string& path, std::string_view head) {
  const std::string_view known = KnownMimeTypeForPath(path);
  if (!known.empty()) return std::string(known);
  GCharPtr type(g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head.data()),
                                     head.size(), nullptr));
  GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  return mime ? mime.get() : "application/octet-stream";
}

void FinishWithStatus(WebKitURISchemeRequest* request, guint status, const char* reason,
                      GObjectPtr<GInputStream> body, std::uint64_t size,
                      const std::string& mimeType, SoupMessageHeaders* headers) {
  // WebKit checks every fetch of a custom scheme with CORS, even from a page
  // of the same origin; only the package origin itself is let through (the
  // scheme is local, so remote pages cannot load it anyway).
  static const std::string origin = std::string(kPackageScheme) + "://" + std::string(kPackageHost);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  // The answer's own headers replace what the content type setter below
  // stores, so the type goes into them as well: without it a script sees no
  // Content-Type (WebAssembly.instantiateStreaming, Response.blob()). A
  // CORS answer shows a script only the plain headers unless told otherwise.
  soup_message_headers_set_content_type(headers, mimeType.c_str(), nullptr);
  soup_message_headers_append(headers, "Access-Control-Expose-Headers",
                              "Content-Range, Accept-Ranges, Content-Length");
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(body.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), mimeType.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::optional<ServedFolders>& ServedDiskFolders() {
  static std::optional<ServedFolders> folders;
  return folders;
}

// The disk file a request names, when it may be served: found as package
// names are (without regard to case), then its real path checked against the
// served folders, so neither dot segments nor symbolic links lead out.
std::optional<std::string> DiskFileToServe(const std::string& path) {
  const auto found = FindDiskPathIgnoringCase(path);
  if (!found) return std::nullopt;
  const auto& folders = ServedDiskFolders();
  if (!folders) return found;
  auto real = folders->Resolve(*found);
  if (!real) OutputDebugFmt("PackageScheme refused [%s]: outside the served folders", path.c_str());
  return real;
}

void AnswerNotFound(WebKitURISchemeRequest* request) {
  static constexpr char kBody[] = "not found";
  GBytesPtr body(g_bytes_new_static(kBody, sizeof kBody - 1));
  FinishWithStatus(request, 404, "Not Found", MemoryStream(body.get()), sizeof kBody - 1,
                   "text/plain", soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
}

std::string& HistoryRoutePage() {
  static std::string page;
  return page;
}

// A document asked for at a history route of a root-mode application: a
// path with no file type in its last name, from a request that accepts
// HTML (navigations do; fetch and scripts do not ask for it).
std::optional<SchemeContent> HistoryRouteContent(WebKitURISchemeRequest* request,
                                                 const PackageTable& table,
                                                 const std::string& path) {
  if (HistoryRoutePage().empty() || PackageRootFolder().empty()) return std::nullopt;
  if (path.substr(path.rfind('/') + 1).find('.') != std::string::npos) return std::nullopt;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
  if (accept == nullptr || std::string_view(accept).find("text/html") == std::string_view::npos)
    return std::nullopt;
  OutputDebugFmt("PackageScheme history route [%s]: the start page", path.c_str());
  return FindSchemeContent(table, HistoryRoutePage());
}

// The files of the drag over the asking page's window: their list, or one
// file's bytes. Only local documents reach the package scheme, and each sees
// only what the user dragged onto its own window.
std::optional<SchemeContent> DroppedFileContent(WebKitURISchemeRequest* request,
                                                const DroppedFileRequest& asked) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view == nullptr) return std::nullopt;
  const std::vector<std::string> paths = DroppedFilePaths(view);
  if (asked.list) {
    std::vector<DroppedFile> files;
    for (const std::string& path : paths) {
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      const auto file = ServedDiskFile::Open(path);
      if (!file) continue;
      const auto slash = path.rfind('/');
      files.push_back(
          {path.substr(slash == std::string::npos ? 0 : slash + 1), file->Size(),
           static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
           MimeTypeOf(path, file->Head(kSniffLength))});
    }
    const std::string text = DroppedFilesJson(files);
    std::shared_ptr<GBytes> shared(g_bytes_new(text.data(), text.size()), g_bytes_unref);
    SchemeContent content;
    content.size = text.size();
    content.mimeType = "application/json";
    content.body = [shared](std::uint64_t first, std::uint64_t length) {
      GBytesPtr part(g_bytes_new_from_bytes(shared.get(), first, length));
      return MemoryStream(part.get());
    };
    return content;
  }
  // The index counts the regular files the list named, in its order.
  std::size_t index = 0;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (index++ != asked.index) continue;
    std::shared_ptr<ServedDiskFile> file = ServedDiskFile::Open(path);
    if (!file) return std::nullopt;
    SchemeContent content;
    content.size = file->Size();
    content.mimeType = "application/octet-stream";
    content.body = [file](std::uint64_t first, std::uint64_t length) {
      return file->Stream(first, length);
    };
    return content;
  }
  return std::nullopt;
}

void AnswerRequest(WebKitURISchemeRequest* request, const PackageTable& table) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (const auto asked = DroppedFileRequestOf(uri ? uri : "")) {
    if (auto content = DroppedFileContent(request, *asked))
      return FinishWithStatus(request, 200, "OK", content->body(0, content->size), content->size,
                              content->mimeType,
                              soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    return AnswerNotFound(request);
  }
  const auto path = LocalPathOfUri(uri ? uri : "", kPackageScheme);
  if (!path) return AnswerNotFound(request);
  auto content = FindSchemeContent(table, *path);
  if (!content) content = HistoryRouteContent(request, table, *path);
  if (!content) return AnswerNotFound(request);
  const std::uint64_t size = content->size;
  const std::string& mimeType = content->mimeType;
  auto body = [&](std::uint64_t first, std::uint64_t length) {
    return content->body(first, length);
  };

  const char* rangeHeader = nullptr;
  if (SoupMessageHeaders* requestHeaders = webkit_uri_scheme_request_get_http_headers(request))
    rangeHeader = soup_message_headers_get_one(requestHeaders, "Range");
  const ByteRangeAnswer range = ParseByteRange(rangeHeader ? rangeHeader : "", size);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  switch (range.kind) {
    case ByteRangeAnswer::Kind::Whole:
      return FinishWithStatus(request, 200, "OK", body(0, size), size, mimeType, headers);
    case ByteRangeAnswer::Kind::Partial:
      soup_message_headers_append(headers, "Content-Range",
                                  ContentRangeHeader(range, size).c_str());
      return FinishWithStatus(request, 206, "Partial Content", body(range.first, range.Length()),
                              range.Length(), mimeType, headers);
    case ByteRangeAnswer::Kind::Unsatisfiable:
      soup_message_headers_append(headers, "Content-Range",
                                  ContentRangeHeader(range, size).c_str());
      {
        GBytesPtr empty(g_bytes_new(nullptr, 0));
        return FinishWithStatus(request, 416, "Range Not Satisfiable", MemoryStream(empty.get()), 0,
                                mimeType, headers);
      }
  }
}

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer tableData) {
  try {
    AnswerRequest(request, *static_cast<const PackageTable*>(tableData));
  } catch (const std::exception& e) {
    OutputDebugErrorEx("PackageScheme", e);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

}  // namespace

std::optional<SchemeContent> FindSchemeContent(const PackageTable& table, const std::string& path) {
  GBytesPtr bytes;  // a package entry
  std::unique_ptr<ServedDiskFile> disk;
  if (auto entry = table.GetVFStream(path)) bytes = BytesOfEntry(std::move(entry));
  if (!bytes) {
    if (const auto found = DiskFileToServe(path)) disk = ServedDiskFile::Open(*found);
  }
  if (!bytes && !disk) return std::nullopt;

  SchemeContent content;
  if (bytes) {
    gsize length = 0;
    const void* data = g_bytes_get_data(bytes.get(), &length);
    content.size = length;
    content.mimeType = MimeTypeOf(path, std::string_view(static_cast<const char*>(data),
                                                         std::min<gsize>(length, kSniffLength)));
    std::shared_ptr<GBytes> shared(bytes.release(), g_bytes_unref);
    content.body = [shared](std::uint64_t first, std::uint64_t length) {
      GBytesPtr part(g_bytes_new_from_bytes(shared.get(), first, length));
      return MemoryStream(part.get());
    };
  } else {
    content.size = disk->Size();
    content.mimeType = MimeTypeOf(path, disk->Head(kSniffLength));
    std::shared_ptr<ServedDiskFile> shared(std::move(disk));
    content.body = [shared](std::uint64_t first, std::uint64_t length) {
      return shared->Stream(first, length);
    };
  }
  return content;
}

std::unique_ptr<ServedDiskFile> ServedDiskFile::Open(const std::string& path) {
  // Non-blocking only so that a named pipe under the path cannot hang the
  // opening; it is not a regular file and is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ServedDiskFile>(
      new ServedDiskFile(fd, static_cast<std::uint64_t>(info.st_size)));
}

ServedDiskFile::~ServedDiskFile() { ::close(fd_); }

std::string ServedDiskFile::Head(std::size_t limit) const {
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(limit, size_)), '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::pread(fd_, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  return head;
}

GObjectPtr<GInputStream> ServedDiskFile::Stream(std::uint64_t offset, std::uint64_t length) const {
  auto* stream = static_cast<DiskRangeStream*>(g_object_new(disk_range_stream_get_type(), nullptr));
  stream->fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  stream->offset = offset;
  stream->remaining = stream->fd >= 0 ? length : 0;
  return GObjectPtr<GInputStream>(G_INPUT_STREAM(stream));
}

void SetServedDiskFolders(const ServedFolders& folders) { ServedDiskFolders() = folders; }

void SetHistoryRoutePage(const std::string& path) { HistoryRoutePage() = path; }

void RegisterPackageScheme(WebKitWebContext* context, const PackageTable& table) {
  const std::string scheme(kPackageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), OnSchemeRequest,
                                         const_cast<PackageTable*>(&table), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orvex
