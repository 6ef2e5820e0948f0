/*
 * Sorts an address into local file, URL or markup and starts the matching WebKit load. Files and
 * URLs end in LoadUri, which notes the address on the view itself, so each view carries its own
 * record and no table is needed. HostLoadedAddress reads that record back for the navigation
 * policy.
 */
#include "host/framework/browser/view_loader.h"

#include "host/core/browser/load_address.h"
#include "host/core/browser/package_uri.h"
#include "host/core/log/log.h"
#include "host/core/startup/resource_folder.h"

namespace orvex {
namespace {

constexpr char kHostLoadKey[] = "orvex-host-load";

void LoadUri(WebKitWebView* view, const std::string& uri) {
  // Stored before the load starts, so a policy check during the load already finds it. The view
  // owns the copy; g_free runs when a later load replaces it or the view is finalized.
  g_object_set_data_full(G_OBJECT(view), kHostLoadKey, g_strdup(uri.c_str()), g_free);
  webkit_web_view_load_uri(view, uri.c_str());
}

}  // namespace

std::string HostLoadedAddress(WebKitWebView* view) {
  const auto* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kHostLoadKey));
  // The key is unset until the first LoadUri, and a std::string must not be built from null.
  return uri ? uri : "";
}

void LoadLocalFileInView(WebKitWebView* view, const std::string& path) {
  LoadUri(view, PathToPackageUri(path));
}

void LoadAddressInView(WebKitWebView* view, const std::string& address) {
  const LoadBranch branch = ClassifyLoadAddress(address);
  OutputDebugLine(LoadDebugLine(branch, address));
  switch (branch) {
    case LoadBranch::LongPathFile:
    case LoadBranch::LocalPathFile:
      return LoadLocalFileInView(view, LocalPathOfAddress(branch, address));
    case LoadBranch::Url:
      if (const auto path = LocalPathOfUri(address, "file"))
        return LoadLocalFileInView(view, *path);
      return LoadUri(view, address);
    case LoadBranch::Markup: {
      // Markup gets the resource folder as its base, so its relative
      // addresses reach the package like those of a loaded page.
      const std::string base = PathToPackageUri(ResourceFolder());
      return webkit_web_view_load_html(view, address.c_str(), base.c_str());
    }
  }
}

}  // namespace orvex
