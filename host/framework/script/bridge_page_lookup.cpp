// Calls find their page among the application's windows.
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/script/bridge_server.h"

namespace orvex {

// Leaves out untouched and answers false when no window holds the page or it has no web view; a
// view without an address gives an empty mainFrameUri.
bool DefaultPageLookup(uint64_t page, BridgeServer::CallerPage& out) {
  TwkeForm* form = TwkeApplication::Instance().FindByPageId(page);
  if (form == nullptr || form->WebView() == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(form->WebView());
  out.window = form->Handle();
  out.mainFrameUri = uri ? uri : "";
  return true;
}

}  // namespace orvex
