/*
 * Checks that the web extension is on disk, starts the bridge server, then registers callbacks
 * that look a window up by page id each time they run, so none of them holds a window pointer.
 */
#include "host/app/bridge_wiring.h"

#include <filesystem>

#include "host/framework/bridge/bridge_server.h"
#include "host/framework/browser/web_context.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"

namespace orvex {
namespace {

// On false, `out` is left untouched.
bool FindCallerPage(uint64_t page, BridgeServer::CallerPage& out) {
  TwkeForm* form = TwkeApplication::Instance().FindByPageId(page);
  if (form == nullptr || form->WebView() == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(form->WebView());
  out.window = form->Handle();
  // WebKit gives null while the view has no address.
  out.mainFrameUri = uri ? uri : "";
  return true;
}

}  // namespace

bool ConnectBridge(std::string* error) {
  // Without the extension no page would ever reach the server.
  const std::filesystem::path module =
      BridgeServer::ExtensionFolder() / BridgeServer::kExtensionModule;
  // With an error code the check does not throw: an unreadable path counts as missing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(module, ec)) {
    if (error) *error = "the web extension is missing: " + module.string();
    return false;
  }
  BridgeServer& server = BridgeServer::Instance();
  // Nothing is wired before this succeeds, so a failed start leaves no callbacks behind.
  if (!server.Start(error)) return false;
  server.SetPageLookup(FindCallerPage);
  server.SetProgramEnding([] { return TwkeApplication::Instance().Terminated(); });
  server.SetDocumentReadyHandler([](uint64_t page) {
    // An event for a page whose window is gone is dropped.
    if (TwkeForm* form = TwkeApplication::Instance().FindByPageId(page)) form->DocumentReady();
  });
  TwkeApplication::Instance().SetScriptRunner(&server);
  SetWebContextSetup([](WebKitWebContext* context) {
    BridgeServer::Instance().ConfigureWebContext(context, MediaEndpoint());
  });
  return true;
}

}  // namespace orvex
