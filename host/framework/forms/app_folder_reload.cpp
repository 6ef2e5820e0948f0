/*
 * Watches a folder tree and reloads the windows' pages once its files stop changing. Each folder's
 * monitor reports to OnChanged, which filters events and restarts one timer; OnSettled then
 * reloads the windows through ReloadKeepingPlace. Monitors and timer carry a raw pointer to the
 * shared State, so the destructor detaches them before State is freed.
 */
#include "host/framework/forms/app_folder_reload.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <map>

#include "host/core/browser/package_uri.h"
#include "host/core/log/log.h"
#include "host/framework/browser/package_scheme.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/glib_holders.h"

namespace orvex {
namespace {

// Editors write a file in several steps (a temporary file, a rename, a
// change of times); one reload after the last of them.
constexpr guint kSettleMs = 150;

// Editors' swap, backup and lock files are no part of the application.
bool IsEditorLeftover(const std::string& name) {
  // The size test keeps compare inside the string: for "a.swp" it starts at 1, while a bare ".swp"
  // is already caught by its leading dot.
  return name.empty() || name.front() == '.' || name.back() == '~' ||
         (name.size() > 4 && name.compare(name.size() - 4, 4, ".swp") == 0);
}

// Root mode answers history routes (a last name without a file type) with
// the start page, so such an address is still there.
bool StillServed(const std::string& uri) {
  const auto path = LocalPathOfUri(uri, kPackageScheme);
  if (!path) return true;
  if (FindSchemeContent(TwkeApplication::Instance().Packages(), *path)) return true;
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is tested. With a
  // root folder set, "/orders/42" leaves "42", which has no dot and counts as served; "/old.html"
  // does not once its file is gone.
  return !PackageRootFolder().empty() &&
         path->substr(path->rfind('/') + 1).find('.') == std::string::npos;
}

void ReloadEveryWindow(const AppReloadHooks& hooks) {
  // Asked once, before the walk, so the description is re-read ahead of the first page reload.
  // Windows other than the main one get an empty address and so reload in place.
  const std::string start = hooks.rereadDescription ? hooks.rereadDescription() : std::string();
  TwkeApplication::Instance().EnumForms([&](TwkeApplication&, TwkeForm* form) {
    ReloadKeepingPlace(*form, form->IsMainForm() ? start : std::string());
    return true;
  });
}

}  // namespace

void ReloadKeepingPlace(TwkeForm& form, const std::string& startAddress) {
  WebKitWebView* view = form.WebView();
  if (view == nullptr) return;
  const std::string uri = form.MainFrameUri();
  if (startAddress.empty() || uri.empty() || StillServed(uri)) {
    webkit_web_view_reload_bypass_cache(view);
    return;
  }
  OutputDebugFmt("App folder: %s is gone; loading the start page", uri.c_str());
  form.Load(startAddress);
}

struct AppFolderReload::State {
  AppReloadHooks hooks;
  std::map<std::string, GObjectPtr<GFileMonitor>> monitors;  // by folder path
  guint timer = 0;

  void Watch(GFile* folder) {
    GCharPtr path(g_file_get_path(folder));
    if (!path || monitors.count(path.get())) return;
    GError* raw = nullptr;
    GFileMonitor* monitor =
        g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, &raw);
    GErrorPtr error(raw);
    if (!monitor) {
      OutputDebugFmt("App folder: cannot watch %s: %s", path.get(),
                     error ? error->message : "unknown error");
      return;
    }
    g_signal_connect(monitor, "changed", G_CALLBACK(OnChanged), this);
    monitors.emplace(path.get(), GObjectPtr<GFileMonitor>(monitor));
    // Children are listed only after the monitor exists, so a subfolder created meanwhile is
    // either listed here or reported as an event; the map check in Watch absorbs one that is both.
    WatchChildren(folder);
  }

  void WatchChildren(GFile* folder) {
    GObjectPtr<GFileEnumerator> children(g_file_enumerate_children(
        folder, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
        G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!children) return;
    while (GFileInfo* raw = g_file_enumerator_next_file(children.get(), nullptr, nullptr)) {
      GObjectPtr<GFileInfo> info(raw);
      if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_DIRECTORY) continue;
      if (IsEditorLeftover(g_file_info_get_name(info.get()))) continue;
      GObjectPtr<GFile> child(g_file_get_child(folder, g_file_info_get_name(info.get())));
      Watch(child.get());
    }
  }

  static void OnChanged(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent event,
                        gpointer self) {
    try {
      auto* state = static_cast<State*>(self);
      if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED) return;
      GCharPtr name(g_file_get_basename(file));
      if (!name || IsEditorLeftover(name.get())) return;
      // A new folder may arrive with folders already inside it, so Watch walks down from it.
      if (event == G_FILE_MONITOR_EVENT_CREATED || event == G_FILE_MONITOR_EVENT_MOVED_IN) {
        if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY)
          state->Watch(file);
      }
      GCharPtr path(g_file_get_path(file));
      OutputDebugFmt("App folder: %s changed", path ? path.get() : name.get());
      // Each event restarts the wait: changes at 0, 100 and 200 ms give one reload at about 350
      // ms.
      if (state->timer != 0) g_source_remove(state->timer);
      state->timer = g_timeout_add(kSettleMs, OnSettled, state);
    } catch (const std::exception& e) {
      OutputDebugErrorEx("AppFolderReload", e);
    }
  }

  static gboolean OnSettled(gpointer self) {
    auto* state = static_cast<State*>(self);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; otherwise OnChanged
    // or the destructor would try to remove a source that is gone.
    state->timer = 0;
    try {
      OutputDebugLine("App folder: reloading");
      ReloadEveryWindow(state->hooks);
    } catch (const std::exception& e) {
      OutputDebugErrorEx("AppFolderReload", e);
    }
    return G_SOURCE_REMOVE;
  }
};

AppFolderReload::AppFolderReload(const std::string& folder, AppReloadHooks hooks)
    : FState(std::make_unique<State>()) {
  FState->hooks = std::move(hooks);
  GObjectPtr<GFile> root(g_file_new_for_path(folder.c_str()));
  FState->Watch(root.get());
}

AppFolderReload::~AppFolderReload() {
  if (FState->timer != 0) g_source_remove(FState->timer);
  for (auto& [path, monitor] : FState->monitors) {
    // A monitor that something else still references must not call into the freed State.
    g_signal_handlers_disconnect_by_data(monitor.get(), FState.get());
    g_file_monitor_cancel(monitor.get());
  }
}

}  // namespace orvex
