#include "host/framework/browser/web_context.h"

#include <utility>

#include "host/framework/browser/package_scheme.h"
#include "host/framework/glib_holders.h"

namespace orvex {
namespace {

WebContextSetup& ContextSetup() {
  static WebContextSetup setup;
  return setup;
}

}  // namespace

void SetWebContextSetup(WebContextSetup setup) { ContextSetup() = std::move(setup); }

WebKitWebContext* SharedWebContext(const PackageTable& table) {
  static GObjectPtr<WebKitWebContext> context = [&table] {
    GObjectPtr<WebKitWebContext> created(webkit_web_context_new());
    // Pages come from the package or the disk, so there is little to gain
    // from the browser-sized memory cache.
    webkit_web_context_set_cache_model(created.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    RegisterPackageScheme(created.get(), table);
    if (ContextSetup()) ContextSetup()(created.get());
    return created;
  }();
  return context.get();
}

}  // namespace orvex
