#include "host/framework/browser/web_app_view.h"

#include <exception>
#include <vector>

#include "host/core/browser/context_menu_policy.h"
#include "host/core/browser/package_uri.h"
#include "host/core/log/log.h"
#include "host/framework/glib_holders.h"

namespace orvex {
namespace {

WebAppViewOptions& Options() {
  static WebAppViewOptions options;
  return options;
}

MenuItemKind KindOf(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuItemKind::Separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return MenuItemKind::Editing;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return MenuItemKind::Inspect;
    default:
      return MenuItemKind::Other;
  }
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                       gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuItemKind> kinds;
  for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    items.push_back(item);
    kinds.push_back(KindOf(item));
  }
  const auto kept =
      KeptMenuItems(kinds, webkit_hit_test_result_context_is_editable(hit), Options().debug);
  bool any = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (kept[i])
      any = true;
    else
      webkit_context_menu_remove(menu, items[i]);
  }
  return any ? FALSE : TRUE;  // TRUE: no menu at all
}

gboolean OnPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && LocalPathOfUri(uri, kPackageScheme)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;  // WebKit's own answer for others
}

// window.open and target=_blank: a package address opens a window of the
// program, anything else the user's browser. The page gets no window
// object back: the new window is a window of its own, as "OpenWindow" makes.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  try {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr || *uri == '\0') return nullptr;
    if (LocalPathOfUri(uri, kPackageScheme)) {
      if (Options().openWindow) Options().openWindow(uri);
      return nullptr;
    }
    GCharPtr parsed(g_uri_parse_scheme(uri));
    GCharPtr lower(parsed ? g_ascii_strdown(parsed.get(), -1) : nullptr);
    const std::string scheme = lower ? lower.get() : "";
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        OutputDebugFmt("New window for [%s] not opened: %s", uri, error->message);
        g_error_free(error);
      }
    } else {
      OutputDebugFmt("New window for [%s] refused: not a package or web address", uri);
    }
  } catch (const std::exception& e) {
    OutputDebugErrorEx("NewWindow", e);
  }
  return nullptr;
}

// F12 and Ctrl+Shift+I open the inspector, as in a browser, while
// debugging is on: pages with a context menu of their own (editors) leave
// no other way to it.
gboolean OnInspectorKey(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool f12 = event->keyval == GDK_KEY_F12 && modifiers == 0;
  const bool ctrlShiftI = (event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i) &&
                          modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  if (!f12 && !ctrlShiftI) return FALSE;
  webkit_web_inspector_show(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(widget)));
  return TRUE;
}

// While debugging, the pages' console lines (with their file, line and
// column) go to standard error beside the host's own lines.
void UseDevelopmentTools(WebKitWebView* view) {
  if (!Options().debug) return;
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view),
                                                              TRUE);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnInspectorKey), nullptr);
}

}  // namespace

void SetWebAppViewOptions(WebAppViewOptions options) { Options() = std::move(options); }

void ConfigureWebAppView(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The package scheme is registered as local, which keeps remote pages
  // away from it but also keeps its own pages from workers, blob URLs,
  // picked files and their own images on a canvas. This setting lifts that
  // for local pages only; remote pages still cannot reach orvex: addresses.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, Options().debug);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(OnPermissionRequest), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
  UseDevelopmentTools(view);
}

}  // namespace orvex
