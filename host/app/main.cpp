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
#include "host/core/browser/package_uri.h"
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
#include "host/wire/trust.h"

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
    "usage: Orvex [--app DIR|PKG] [--inspect] [--dev-server URL]\n"
    "  --app DIR         run the application in the folder DIR (loose files with a\n"
    "                    preload.json) instead of the product's package; the page\n"
    "                    reloads when a file below DIR changes. ORVEX_APP_DIR=DIR\n"
    "                    does the same.\n"
    "  --app PKG         run a package file (orvex-pack build's app.pkg) as a\n"
    "                    product would\n"
    "  --inspect         offer the web inspector (context menu, F12, Ctrl+Shift+I)\n"
    "                    and write the pages' console lines to standard error\n"
    "  --dev-server URL  with --app: open a development server's address\n"
    "                    (http://127.0.0.1:5173/) instead of preload.json's url\n"
    "                    and trust it with the bridge for this run only\n"
    "  --help, --version print this text or the version, and end\n";

HostArgumentsResult ParseArguments(int argc, char** argv) {
  const char* variable = std::getenv(kAppFolderVariable);
  return ParseHostArguments(std::vector<std::string>(argv + 1, argv + argc),
                            variable != nullptr && *variable != '\0'
                                ? std::optional<std::string>(variable)
                                : std::nullopt);
}

// --help and --version answer before anything else happens, with or
// without a display.
void AnswerHelpOrVersion(int argc, char** argv) {
  const HostArgumentsResult parsed = ParseArguments(argc, argv);
  if (parsed.Arguments.Help) {
    std::fputs(kUsage, stdout);
    std::exit(0);
  }
  if (parsed.Arguments.Version) {
    std::printf("Orvex %s\n", ORVEX_VERSION);
    std::exit(0);
  }
}

HostArguments ReadArguments(int argc, char** argv) {
  const HostArgumentsResult parsed = ParseArguments(argc, argv);
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "Orvex: %s\n%s", parsed.Error.c_str(), kUsage);
    std::exit(2);
  }
  for (const std::string& ignored : parsed.Ignored)
    std::fprintf(stderr, "Orvex: ignoring the unknown argument %s\n", ignored.c_str());
  return parsed.Arguments;
}

bool IsPackageFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

StartupResult SelectApplication(const HostArguments& arguments, const std::string& password) {
  if (arguments.AppFolder.empty())
    return SelectAndMount(ProgramPath().string(), password, TwkeApplication::Instance().Packages());
  std::error_code error;
  const std::filesystem::path given =
      std::filesystem::weakly_canonical(std::filesystem::absolute(arguments.AppFolder), error);
  const std::string path = error ? arguments.AppFolder : given.string();
  if (IsPackageFile(path)) {
    // Its folder stands for the product's resource folder.
    UseResourceFolder(std::filesystem::path(path).parent_path().string());
    OutputDebugFmt("App package : %s", path.c_str());
    return SelectPackageFile(ResourceFolder(), path, password,
                             TwkeApplication::Instance().Packages());
  }
  UseResourceFolder(path);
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

// The application's folder becomes the origin's root: the page at
// "orvex://app/index.html", "/assets/x.js" inside the application, and
// history routes answered with the start page.
void UseRootMode(const StartupResult& startup) {
  SetPackageRootFolder(startup.RootFolder);
  if (const auto start = LocalPathOfUri(startup.Address, kPackageScheme))
    SetHistoryRoutePage(*start);
  OutputDebugFmt("Root mode : %s is served at the origin's root", startup.RootFolder.c_str());
}

// A saved preload.json applies on the next reload as far as a running
// window can follow it: title, size and the start page. The rest (trust,
// storage, root mode) is read once, at start.
std::string RereadDescription() {
  const StartupResult again = SelectLooseFolder(ResourceFolder());
  if (!again.Ok()) {
    OutputDebugLine("App folder: " + again.FailureText +
                    " (the running window keeps its settings)");
    return {};
  }
  if (TwkeForm* main = TwkeApplication::Instance().MainForm()) {
    const TPreloadConfig& config = again.Config;
    if (!config.Title.empty()) main->SetCaption(config.Title);
    if (main->Width() != config.Width || main->Height() != config.Height) {
      main->SetBounds(main->Left(), main->Top(), config.Width, config.Height);
      if (config.Center) main->MoveToCenter();
    }
  }
  return again.Address;
}

// A development server's page as the start page of a folder run (the
// command line's address, else preload.json's "DevServer"): its origin is
// trusted with the bridge for this run only, through the same list as
// preload.json's origins, and nothing is written anywhere. A product's
// package never opens one.
std::string UseDevServer(const HostArguments& arguments, const TPreloadConfig& config,
                         std::vector<std::string>& trustedOrigins) {
  const std::string address = !arguments.DevServer.empty() ? arguments.DevServer : config.DevServer;
  if (address.empty()) return {};
  if (arguments.AppFolder.empty() || IsPackageFile(arguments.AppFolder)) {
    std::fprintf(stderr, "Orvex: a development server is used only with --app DIR; ignoring %s\n",
                 address.c_str());
    return {};
  }
  const std::string origin = bridge::OriginOf(address);
  if (origin.rfind("http://", 0) != 0 && origin.rfind("https://", 0) != 0)
    FailStartup("The development server's address must be an http: or https: address: " + address);
  trustedOrigins.push_back(origin);
  std::fprintf(stderr, "Orvex: opening %s; %s gets the page bridge for this run only\n",
               address.c_str(), origin.c_str());
  return address;
}

void OpenMainWindow(const HostArguments& arguments) {
  TProjectModule* module = GetProjectModule();
  const std::string password = module ? module->GetAppPackageKey() : std::string();
  // Kept for the life of the process: it holds the appended package's bytes.
  static const StartupResult startup = SelectApplication(arguments, password);
  if (!startup.Ok()) FailStartup(startup.FailureText);

  const TPreloadConfig& config = startup.Config;
  if (!startup.RootFolder.empty()) UseRootMode(startup);
  // Pages read disk files only from the resource folder and the folders the
  // product names, whatever address a script asks for.
  SetServedDiskFolders(ServedFolders(ResourceFolder(), config.DiskFolders));
  std::vector<std::string> trustedOrigins = config.TrustedOrigins;
  const std::string devServer = UseDevServer(arguments, config, trustedOrigins);
  BridgeServer::Instance().SetTrustedOrigins(trustedOrigins);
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
             window.decorated = true;
             window.rightsBounds = std::move(bounds);
             TwkeForm::Create(window);
           },
       .trusts = [](std::string_view uri) { return BridgeServer::Instance().TrustsAddress(uri); },
       .pageOpenBounds = PageOpenBounds});
  TwkeForm::CreateParams params;
  params.content = devServer.empty() ? startup.Address : devServer;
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
  // A development server reloads its page itself (hot module replacement).
  if (!arguments.AppFolder.empty() && !IsPackageFile(arguments.AppFolder) && devServer.empty()) {
    static const std::unique_ptr<AppFolderReload> reload = std::make_unique<AppFolderReload>(
        ResourceFolder(), AppReloadHooks{.rereadDescription = RereadDescription});
  }
}

}  // namespace
}  // namespace orvex

int main(int argc, char** argv) {
  // Window ids, copy-data and the keyboard checks are X11's; under Wayland
  // the program runs through XWayland.
  gdk_set_allowed_backends("x11");
  std::setlocale(LC_ALL, "");
  orvex::AnswerHelpOrVersion(argc, argv);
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
