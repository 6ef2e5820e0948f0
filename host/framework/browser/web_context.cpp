#include "host/framework/browser/web_context.h"

#include <glib.h>

#include <memory>
#include <string>
#include <utility>

#include "host/core/browser/package_uri.h"
#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/framework/browser/media_server.h"
#include "host/framework/browser/package_scheme.h"
#include "host/framework/glib_holders.h"
#include "host/wire/media_address.h"

namespace orvex {
namespace {

WebContextSetup& ContextSetup() {
  static WebContextSetup setup;
  return setup;
}

std::string& DataAppId() {
  static std::string id;
  return id;
}

GObjectPtr<WebKitWebContext> NewContext() {
  if (DataAppId().empty()) return GObjectPtr<WebKitWebContext>(webkit_web_context_new());
  const std::string data = std::string(g_get_user_data_dir()) + "/" + DataAppId();
  const std::string cache = std::string(g_get_user_cache_dir()) + "/" + DataAppId();
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  return GObjectPtr<WebKitWebContext>(
      webkit_web_context_new_with_website_data_manager(manager.get()));
}

// Package pages may show desktop notifications without asking the user:
// they are the product's own. Everyone else is asked as WebKit asks.
void AllowPackageNotifications(WebKitWebContext* context) {
  const std::string packageOrigin =
      std::string(kPackageScheme) + "://" + std::string(kPackageHost) + "/";
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(packageOrigin.c_str());
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

std::string& MediaFolder() {
  static std::string folder;
  return folder;
}

std::unique_ptr<MediaServer>& Media() {
  static std::unique_ptr<MediaServer> server;
  return server;
}

// Adds `item` to a list variable the web processes inherit, keeping what the
// user set.
void AppendToEnvironmentList(const char* name, const std::string& item, char separator) {
  const char* current = g_getenv(name);
  std::string value = current && *current ? std::string(current) + separator + item : item;
  g_setenv(name, value.c_str(), TRUE);
}

// GStreamer keeps one plugin registry per user and rebuilds it whenever a
// program with another plugin path starts; with the shared one every run
// after another GStreamer program (and that program after us) would pay for
// a rebuild. A registry of our own is built once. The user's choice wins.
void UseOwnMediaRegistry() {
  const char* current = g_getenv("GST_REGISTRY");
  if (current != nullptr && *current != '\0') return;
  const std::string registry =
      std::string(g_get_user_cache_dir()) + "/orvex/gstreamer-1.0/registry.bin";
  g_setenv("GST_REGISTRY", registry.c_str(), TRUE);
}

// The web processes' media player reads package media through the media
// endpoint: it finds our source element for the package scheme on the plugin
// path, and WebKit lets it use the scheme only when told to.
void StartMediaEndpoint(const PackageTable& table) {
  std::string error;
  Media() = MediaServer::Start(table, MediaFolder(), &error);
  if (!Media()) {
    OutputDebugError("Media endpoint did not start: " + error);
    return;
  }
  AppendToEnvironmentList("GST_PLUGIN_PATH",
                          (ProgramFolder() / bridge::kMediaPluginFolder).string(), ':');
  AppendToEnvironmentList("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", std::string(kPackageScheme), ',');
  UseOwnMediaRegistry();
}

}  // namespace

void SetWebContextSetup(WebContextSetup setup) { ContextSetup() = std::move(setup); }

void SetMediaEndpointFolder(std::string folder) { MediaFolder() = std::move(folder); }

void SetWebsiteDataAppId(std::string appId) { DataAppId() = std::move(appId); }

WebKitWebContext* SharedWebContext(const PackageTable& table) {
  static GObjectPtr<WebKitWebContext> context = [&table] {
    GObjectPtr<WebKitWebContext> created = NewContext();
    // Pages come from the package or the disk, so there is little to gain
    // from the browser-sized memory cache.
    webkit_web_context_set_cache_model(created.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    RegisterPackageScheme(created.get(), table);
    AllowPackageNotifications(created.get());
    StartMediaEndpoint(table);
    if (ContextSetup()) ContextSetup()(created.get());
    return created;
  }();
  return context.get();
}

std::string MediaEndpoint() { return Media() ? Media()->Endpoint() : std::string(); }

void StopMediaEndpoint() { Media().reset(); }

}  // namespace orvex
