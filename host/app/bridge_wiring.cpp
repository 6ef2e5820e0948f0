#include "host/app/bridge_wiring.h"

#include "host/framework/bridge/bridge_server.h"
#include "host/framework/browser/web_context.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"

namespace orvex {
namespace {

bool FindCallerPage(uint64_t page, BridgeServer::CallerPage& out) {
  TwkeForm* form = TwkeApplication::Instance().FindByPageId(page);
  if (form == nullptr || form->WebView() == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(form->WebView());
  out.window = form->Handle();
  out.mainFrameUri = uri ? uri : "";
  return true;
}

}  // namespace

bool ConnectBridge(std::string* error) {
  BridgeServer& server = BridgeServer::Instance();
  if (!server.Start(error)) return false;
  server.SetPageLookup(FindCallerPage);
  TwkeApplication::Instance().SetScriptRunner(&server);
  SetWebContextSetup([](WebKitWebContext* context) { BridgeServer::Instance().ConfigureWebContext(context); });
  return true;
}

}  // namespace orvex
