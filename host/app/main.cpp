// The Orvex host: prepares the process, finds the package, opens the main
// window that preload.json describes and runs the main loop until that
// window is gone.
#include <gtk/gtk.h>

#include <clocale>
#include <exception>
#include <string>

#include "host/app/bridge_wiring.h"
#include "host/app/startup_failure.h"
#include "host/core/browser/served_folders.h"
#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/core/project/orvex_module.h"
#include "host/core/project/project_module.h"
#include "host/core/startup/resource_folder.h"
#include "host/core/startup/startup_selection.h"
#include "host/framework/bridge/bridge_server.h"
#include "host/framework/browser/package_scheme.h"
#include "host/framework/browser/web_app_view.h"
#include "host/framework/browser/web_context.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/ops/register_bridge_functions.h"
#include "host/framework/x11/copydata_sender.h"

namespace orvex {
namespace {

void PrepareProcess() {
  TwkeApplication::Instance();
  // Pages without the bridge cannot do their job, so a host that cannot offer
  // it does not start.
  std::string error;
  if (!ConnectBridge(&error)) FailStartup("The page bridge did not start: " + error);
  RegisterBridgeFunctions();
  RegisterOrvexModule();
  SetCopyDataSender([](unsigned long window, uint32_t tag, std::string_view bytes) {
    return x11::SendCopyData(window, tag, bytes) == x11::CopyDataResult::Delivered
               ? CopyDataSendResult::Sent
               : CopyDataSendResult::AccessDenied;
  });
}

void OpenMainWindow() {
  TProjectModule* module = GetProjectModule();
  const std::string password = module ? module->GetAppPackageKey() : std::string();
  TwkeApplication& app = TwkeApplication::Instance();
  // Kept for the life of the process: it holds the appended package's bytes.
  static const StartupResult startup =
      SelectAndMount(ProgramPath().string(), password, app.Packages());
  if (!startup.Ok()) FailStartup(startup.FailureText);

  const TPreloadConfig& config = startup.Config;
  // Pages read disk files only from the resource folder and the folders the
  // product names, whatever address a script asks for.
  SetServedDiskFolders(ServedFolders(ResourceFolder(), config.DiskFolders));
  BridgeServer::Instance().SetTrustedOrigins(config.TrustedOrigins);
  BridgeServer::Instance().SetPermissions(config.BridgePermissions);
  SetWebsiteDataAppId(config.AppId);
  SetWebAppViewOptions(
      {.debug = config.Debug || IsDebugOutputOn(), .openWindow = [](const std::string& uri) {
         TwkeForm::CreateParams window;
         window.content = uri;
         window.center = true;
         TwkeForm::Create(window);
       }});
  TwkeForm::CreateParams params;
  params.content = startup.Address;
  params.password = password;
  params.left = config.Left;
  params.top = config.Top;
  params.width = config.Width;
  params.height = config.Height;
  params.center = config.Center;
  params.windowType = config.TransParent ? WKE_WINDOW_TYPE_TRANSPARENT : WKE_WINDOW_TYPE_POPUP;
  params.showMode = wkeswShowOnDocumentReady;
  TwkeForm* mainForm = TwkeForm::Create(params);
  mainForm->SetCaption(config.Title);
}

}  // namespace
}  // namespace orvex

int main(int argc, char** argv) {
  // Window ids, copy-data and the keyboard checks are X11's; under Wayland
  // the program runs through XWayland.
  gdk_set_allowed_backends("x11");
  std::setlocale(LC_ALL, "");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s: cannot open the X display\n", argc > 0 ? argv[0] : "Orvex");
    return 1;
  }
  try {
    orvex::PrepareProcess();
    orvex::OpenMainWindow();
  } catch (const std::exception& e) {
    orvex::OutputDebugErrorEx("Startup", e);
    orvex::FailStartup(e.what());
  }
  orvex::TwkeApplication::Instance().Run();
  orvex::StopMediaEndpoint();
  return 0;
}
