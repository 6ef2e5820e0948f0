// WebKit's entry into the extension: keep the one bridge of this process for
// the life of the process.
#include <webkit2/webkit-web-extension.h>

#include "host/webext/bridge_extension.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* userData) {
  static std::unique_ptr<orvex::webext::BridgeExtension> bridge;
  try {
    bridge = orvex::webext::BridgeExtension::Create(extension, userData);
  } catch (...) {
    // No bridge in this process; the page still loads.
    g_warning("orvex-webext: the bridge could not start");
  }
}
