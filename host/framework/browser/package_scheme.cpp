#include "host/framework/browser/package_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/core/browser/byte_range.h"
#include "host/core/browser/disk_names.h"
#include "host/core/browser/package_uri.h"
#include "host/core/log/log.h"
#include "host/core/package/package_table.h"
#include "host/framework/glib_holders.h"

namespace orvex {
namespace {

struct GMappedFileUnref {
  void operator()(GMappedFile* f) const { g_mapped_file_unref(f); }
};

// The whole content of one served file, without copying: package entries are
// shared with the table, disk files are mapped.
GBytesPtr BytesOfEntry(std::shared_ptr<const std::vector<uint8_t>> entry) {
  auto* keeper = new std::shared_ptr<const std::vector<uint8_t>>(std::move(entry));
  return GBytesPtr(g_bytes_new_with_free_func((*keeper)->data(), (*keeper)->size(),
                                              [](gpointer p) { delete static_cast<decltype(keeper)>(p); },
                                              keeper));
}

GBytesPtr BytesOfDiskFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  GError* error = nullptr;
  std::unique_ptr<GMappedFile, GMappedFileUnref> mapped(g_mapped_file_new(path.c_str(), FALSE, &error));
  GErrorPtr errorHolder(error);
  if (!mapped) return nullptr;
  return GBytesPtr(g_mapped_file_get_bytes(mapped.get()));
}

std::string MimeTypeOf(const std::string& path, GBytes* bytes) {
  const std::string_view known = KnownMimeTypeForPath(path);
  if (!known.empty()) return std::string(known);
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  GCharPtr type(g_content_type_guess(path.c_str(), static_cast<const guchar*>(data), std::min<gsize>(size, 4096),
                                     nullptr));
  GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  return mime ? mime.get() : "application/octet-stream";
}

void FinishWithStatus(WebKitURISchemeRequest* request, guint status, const char* reason, GBytesPtr body,
                      const std::string& mimeType, SoupMessageHeaders* headers) {
  // WebKit checks every fetch of a custom scheme with CORS, even from a page
  // of the same origin; only the package origin itself is let through (the
  // scheme is local, so remote pages cannot load it anyway).
  static const std::string origin = std::string(kPackageScheme) + "://" + std::string(kPackageHost);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  gsize size = 0;
  g_bytes_get_data(body.get(), &size);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), mimeType.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void AnswerNotFound(WebKitURISchemeRequest* request) {
  static constexpr char kBody[] = "not found";
  FinishWithStatus(request, 404, "Not Found", GBytesPtr(g_bytes_new_static(kBody, sizeof kBody - 1)),
                   "text/plain", soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
}

void AnswerRequest(WebKitURISchemeRequest* request, const PackageTable& table) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto path = LocalPathOfUri(uri ? uri : "", kPackageScheme);
  if (!path) return AnswerNotFound(request);

  GBytesPtr bytes;
  if (auto entry = table.GetVFStream(*path)) bytes = BytesOfEntry(std::move(entry));
  if (!bytes) {
    if (const auto found = FindDiskPathIgnoringCase(*path)) bytes = BytesOfDiskFile(*found);
  }
  if (!bytes) return AnswerNotFound(request);

  gsize size = 0;
  g_bytes_get_data(bytes.get(), &size);
  const std::string mimeType = MimeTypeOf(*path, bytes.get());

  const char* rangeHeader = nullptr;
  if (SoupMessageHeaders* requestHeaders = webkit_uri_scheme_request_get_http_headers(request))
    rangeHeader = soup_message_headers_get_one(requestHeaders, "Range");
  const ByteRangeAnswer range = ParseByteRange(rangeHeader ? rangeHeader : "", size);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  switch (range.kind) {
    case ByteRangeAnswer::Kind::Whole:
      return FinishWithStatus(request, 200, "OK", std::move(bytes), mimeType, headers);
    case ByteRangeAnswer::Kind::Partial:
      soup_message_headers_append(headers, "Content-Range", ContentRangeHeader(range, size).c_str());
      return FinishWithStatus(request, 206, "Partial Content",
                              GBytesPtr(g_bytes_new_from_bytes(bytes.get(), range.first, range.Length())), mimeType,
                              headers);
    case ByteRangeAnswer::Kind::Unsatisfiable:
      soup_message_headers_append(headers, "Content-Range", ContentRangeHeader(range, size).c_str());
      return FinishWithStatus(request, 416, "Range Not Satisfiable", GBytesPtr(g_bytes_new(nullptr, 0)),
                              mimeType, headers);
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
