// The Orvex host: prepares the process, finds the package, opens the main
// window that preload.json describes and runs the main loop until that
// window is gone.
#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/app/bridge_wiring.h"
#include "host/app/startup_failure.h"
#include "host/core/browser/served_folders.h"
#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/core/project/orvex_module.h"
#include "host/core/project/project_module.h"
#include "host/core/startup/host_arguments.h"
#include "host/core/startup/resource_folder.h"
#include "host/core/startup/startup_selection.h"
#include "host/core/system/worker_pool.h"
#include "host/framework/bridge/bridge_server.h"
#include "host/framework/browser/package_scheme.h"
#include "host/framework/browser/web_app_view.h"
#include "host/framework/browser/web_context.h"
#include "host/framework/forms/app_folder_reload.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/forms/window_room.h"
#include "host/framework/ops/register_bridge_functions.h"
#include "host/framework/process/local_script_runner.h"
#include "host/framework/x11/copydata_sender.h"

namespace orvex {
namespace {

void PrepareProcess() {
  // Every window, web process connection, download and running program
  // holds descriptors; the usual soft limit of 1,024 is far below what the
  // system allows.
  system::RaiseDescriptorLimit();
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

constexpr const char* kUsage =
    "usage: Orvex [--app DIR] [--inspect]\n"
    "  --app DIR   run the application in the folder DIR (loose files with a\n"
    "              preload.json) instead of the product's package; the page\n"
    "              reloads when a file below DIR changes. ORVEX_APP_DIR=DIR\n"
    "              does the same.\n"
    "  --inspect   offer the web inspector on the context menu\n";

HostArguments ReadArguments(int argc, char** argv) {
  const char* variable = std::getenv(kAppFolderVariable);
  const HostArgumentsResult parsed = ParseHostArguments(
      std::vector<std::string>(argv + 1, argv + argc), variable != nullptr && *variable != '\0'
                                                           ? std::optional<std::string>(variable)
                                                           : std::nullopt);
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "Orvex: %s\n%s", parsed.Error.c_str(), kUsage);
    std::exit(2);
  }
  for (const std::string& ignored : parsed.Ignored)
    std::fprintf(stderr, "Orvex: ignoring the unknown argument %s\n", ignored.c_str());
  return parsed.Arguments;
}

StartupResult SelectApplication(const HostArguments& arguments, const std::string& password) {
  if (arguments.AppFolder.empty())
    return SelectAndMount(ProgramPath().string(), password, TwkeApplication::Instance().Packages());
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(arguments.AppFolder), error);
  UseResourceFolder(error ? arguments.AppFolder : folder.string());
  OutputDebugFmt("App folder : %s", ResourceFolder().c_str());
  return SelectLooseFolder(ResourceFolder());
}

// What a new window a page asks for without a bridge call is bound by; false
// when a frame of the page that may not open one may have asked.
bool PageOpenBounds(WebKitWebView* view, std::string_view referer,
                    std::vector<std::string>& bounds) {
  const uint64_t page = webkit_web_view_get_page_id(view);
  const TwkeForm* form = TwkeApplication::Instance().FindByPageId(page);
  if (form == nullptr) return false;
  std::vector<std::string> frames;
  const bool known = BridgeServer::Instance().FramesOf(page, frames);
  return BridgeServer::Instance().Rules().BoundsForPageOpen(referer, frames, known,
                                                            form->RightsBounds(), bounds);
}

void OpenMainWindow(const HostArguments& arguments) {
  TProjectModule* module = GetProjectModule();
  const std::string password = module ? module->GetAppPackageKey() : std::string();
  // Kept for the life of the process: it holds the appended package's bytes.
  static const StartupResult startup = SelectApplication(arguments, password);
  if (!startup.Ok()) FailStartup(startup.FailureText);

  const TPreloadConfig& config = startup.Config;
  // Pages read disk files only from the resource folder and the folders the
  // product names, whatever address a script asks for.
  SetServedDiskFolders(ServedFolders(ResourceFolder(), config.DiskFolders));
  BridgeServer::Instance().SetTrustedOrigins(config.TrustedOrigins);
  BridgeServer::Instance().SetPermissions(config.BridgePermissions);
  SetWebsiteDataAppId(config.AppId);
  SetWebAppViewOptions(
      {.debug = config.Debug || arguments.Inspect || IsDebugOutputOn(),
       .openWindow =
           [](const std::string& uri, std::vector<std::string> bounds) {
             if (!MayOpenAnotherWindow("NewWindow")) return;
             TwkeForm::CreateParams window;
             window.content = uri;
             window.center = true;
             window.rightsBounds = std::move(bounds);
             TwkeForm::Create(window);
           },
       .trusts = [](std::string_view uri) { return BridgeServer::Instance().TrustsAddress(uri); },
       .pageOpenBounds = PageOpenBounds});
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
  if (!arguments.AppFolder.empty()) {
    static const std::unique_ptr<AppFolderReload> reload =
        std::make_unique<AppFolderReload>(ResourceFolder());
  }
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
  const orvex::HostArguments arguments = orvex::ReadArguments(argc, argv);
  try {
    orvex::PrepareProcess();
    orvex::OpenMainWindow(arguments);
  } catch (const std::exception& e) {
    orvex::OutputDebugErrorEx("Startup", e);
    orvex::FailStartup(e.what());
  }
  // The local-script helper starts once the main loop has nothing more
  // urgent to do, so the page's first call finds it ready.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        orvex::process::PrepareLocalScriptHelper();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  orvex::TwkeApplication::Instance().Run();
  orvex::StopMediaEndpoint();
  return 0;
}
