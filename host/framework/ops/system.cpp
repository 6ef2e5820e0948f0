// System calls: screen queries, file dialogs, image sizes, known folders,
// opening addresses and paths in the user's programs, and window ids.
#include "host/framework/ops/system.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <stdexcept>
#include <vector>

#include "host/core/bridge/records.h"
#include "host/core/file/file_descriptor.h"
#include "host/core/log/log.h"
#include "host/core/startup/screen_bounds.h"
#include "host/core/system/known_folders.h"
#include "host/core/system/screen_info.h"
#include "host/framework/glib_holders.h"
#include "host/framework/ops/file_dialogs.h"
#include "host/framework/x11/ewmh.h"
#include "host/framework/x11/host_display.h"

// Xlib's macro would rename Value::Bool.
#undef Bool

namespace orvex::ops {
namespace {

using bridge::CallContext;
using bridge::Value;

GdkDisplay* Display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) throw std::runtime_error("no display");
  return display;
}

ScreenRect RectOf(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

std::vector<system::MonitorArea> MonitorAreas(GdkDisplay* display) {
  std::vector<system::MonitorArea> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    monitors.push_back({RectOf(area), gdk_monitor_is_primary(monitor) != FALSE});
  }
  return monitors;
}

// The primary monitor; the first one when none is marked (an X server
// without RandR's primary output has none).
GdkMonitor* PrimaryMonitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

Value GetMonitors(CallContext&) {
  std::vector<Value> monitors;
  for (const TMonitorData& data : system::MonitorRecords(MonitorAreas(Display())))
    monitors.push_back(RecordToJSObject(data));
  return Value::ArrayOf(monitors);
}

Value GetDesktopSize(CallContext&) {
  std::vector<ScreenRect> monitors;
  for (const system::MonitorArea& m : MonitorAreas(Display())) monitors.push_back(m.area);
  const ScreenRect all = UnionOfScreens(monitors.data(), static_cast<int>(monitors.size()));
  return RecordToJSObject(TDesktopSize{all.width, all.height});
}

// Panels and docks reserve their edge with a strut; the window manager takes
// the struts off the work area. The thickest strip of the primary monitor
// is the taskbar. Panels that hide themselves reserve nothing, so AutoHide
// stays 0.
Value GetTaskbarInfo(CallContext&) {
  TSystemTaskBarInfo info;
  if (GdkMonitor* monitor = PrimaryMonitor(Display())) {
    GdkRectangle geometry, workArea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workArea);
    info.Height = system::TaskbarThickness(RectOf(geometry), RectOf(workArea));
  }
  return RecordToJSObject(info);
}

Value GetImageInfo(CallContext& ctx) {
  const std::string path = ctx.ParamString(1);
  TImageDetailInfo info;
  // Regular files only, opened without waiting: a FIFO would hold the main
  // loop until some writer came. The decoder reads the very file checked,
  // through its descriptor.
  const file::FileDescriptor fd = file::OpenRegularFile(path);
  if (!fd) return RecordToJSObject(info);
  try {
    int width = 0, height = 0;
    const std::string opened = "/proc/self/fd/" + std::to_string(fd.get());
    if (gdk_pixbuf_get_file_info(opened.c_str(), &width, &height) == nullptr)
      throw std::runtime_error("no decoder reads " + path);
    info.Width = width;
    info.Height = height;
  } catch (const std::exception& e) {
    OutputDebugErrorEx("GetImageInfo", e);
  }
  return RecordToJSObject(info);
}

system::FolderBases DesktopFolders() {
  system::FolderBases bases;
  bases.home = g_get_home_dir();
  bases.configHome = g_get_user_config_dir();
  bases.dataHome = g_get_user_data_dir();
  bases.cacheHome = g_get_user_cache_dir();
  bases.userDir = [](std::string_view name) -> std::string {
    static const struct {
      std::string_view name;
      GUserDirectory directory;
    } kUserDirs[] = {
        {"XDG_DESKTOP_DIR", G_USER_DIRECTORY_DESKTOP},
        {"XDG_DOCUMENTS_DIR", G_USER_DIRECTORY_DOCUMENTS},
        {"XDG_DOWNLOAD_DIR", G_USER_DIRECTORY_DOWNLOAD},
        {"XDG_MUSIC_DIR", G_USER_DIRECTORY_MUSIC},
        {"XDG_PICTURES_DIR", G_USER_DIRECTORY_PICTURES},
        {"XDG_PUBLICSHARE_DIR", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"XDG_TEMPLATES_DIR", G_USER_DIRECTORY_TEMPLATES},
        {"XDG_VIDEOS_DIR", G_USER_DIRECTORY_VIDEOS},
    };
    for (const auto& dir : kUserDirs) {
      if (dir.name != name) continue;
      const char* path = g_get_user_special_dir(dir.directory);
      return path != nullptr ? path : "";
    }
    return {};
  };
  return bases;
}

// Text that is not a GUID is the operation's error (traced by the
// dispatcher, answered null); an id outside the table answers the empty text.
Value GetShellKnowPath(CallContext& ctx) {
  const std::string guid = system::NormalizeGuidText(ctx.ParamString(1));
  const system::KnownFolder* folder = system::FindKnownFolder(guid);
  if (folder == nullptr) {
    OutputDebugError("ShellKnownPath.GetFolderPath exception : Cannot convert to CSIDL - " + guid);
    return Value::String("");
  }
  return Value::String(system::ResolveKnownFolder(*folder, DesktopFolders()));
}

int32_t ShellCodeOf(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) return system::kShellFileNotFound;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED))
    return system::kShellAccessDenied;
  return system::kShellNoAssociation;
}

Value OpenUrl(CallContext& ctx) {
  const std::string target = ctx.ParamString(1);
  std::string uri;
  if (system::IsAddressWithScheme(target)) {
    uri = target;
  } else {
    GObjectPtr<GFile> file(g_file_new_for_commandline_arg(target.c_str()));
    if (!g_file_query_exists(file.get(), nullptr)) return Value::Int(system::kShellFileNotFound);
    uri = GCharPtr(g_file_get_uri(file.get())).get();
  }
  GObjectPtr<GdkAppLaunchContext> launch(gdk_display_get_app_launch_context(Display()));
  GError* rawError = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), &rawError))
    return Value::Int(system::kShellOpenDone);
  GErrorPtr error(rawError);
  OutputDebugError("OpenUrl " + target + ": " + (error ? error->message : "failed"));
  return Value::Int(ShellCodeOf(error.get()));
}

Value IsWindow(CallContext& ctx) {
  const auto handle = static_cast<uint32_t>(ctx.ParamInt(1));
  ::Display* display = x11::HostDisplay();
  const bool known = handle != 0 && display != nullptr && x11::IsWindow(display, handle);
  OutputDebugFmt("IsWindow > 0x%x,result:%s", handle, known ? "True" : "False");
  return Value::Bool(known);
}

Value AnswerEmpty(CallContext&) { return Value::String(""); }
Value AnswerFalse(CallContext&) { return Value::Bool(false); }

}  // namespace

// In dispatch order; the process operations ("StartRunEx" to
// "TerminateProcess") and "ExecuteLocalScript" are added by their own areas,
// and names match whole, so where they stand in the list changes nothing.
void AddSystemOperations(bridge::Dispatcher& sys) {
  sys.Add("GetVersion", AnswerEmpty);
  sys.Add("IsWin7", AnswerFalse);
  sys.Add("IsWin10", AnswerFalse);
  sys.Add("IsWin11", AnswerFalse);
  sys.Add("GetMonitors", GetMonitors);
  sys.Add("GetDesktopSize", GetDesktopSize);
  sys.Add("OpenDialog", OpenDialog);
  sys.Add("SaveDialog", SaveDialog);
  sys.Add("GetImageInfo", GetImageInfo);
  sys.Add("GetShellKnowPath", GetShellKnowPath);
  sys.Add("OpenUrl", OpenUrl);
  sys.Add("SelectDirectory", SelectDirectory);
  sys.Add("GetTaskbarInfo", GetTaskbarInfo);
  sys.Add("IsWindow", IsWindow);
}

}  // namespace orvex::ops
