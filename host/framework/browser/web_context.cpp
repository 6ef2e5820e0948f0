#include "host/framework/browser/web_context.h"

#include "host/framework/browser/package_scheme.h"
#include "host/framework/glib_holders.h"
#include "host/framework/script/bridge_server.h"

namespace orvex {

WebKitWebContext* SharedWebContext(const PackageTable& table) {
  static GObjectPtr<WebKitWebContext> context = [&table] {
    GObjectPtr<WebKitWebContext> created(webkit_web_context_new());
    // Pages come from the package or the disk, so there is little to gain
    // from the browser-sized memory cache.
    webkit_web_context_set_cache_model(created.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    RegisterPackageScheme(created.get(), table);
    BridgeServer::Instance().ConfigureWebContext(created.get());
    return created;
  }();
  return context.get();
}

}  // namespace orvex
