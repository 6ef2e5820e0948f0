#include "host/framework/browser/web_app_view.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/bridge/member_permissions.h"
#include "host/core/browser/context_menu_policy.h"
#include "host/core/browser/new_window_rules.h"
#include "host/core/browser/package_uri.h"
#include "host/core/log/log.h"
#include "host/framework/browser/view_loader.h"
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

// Pages may hand the user's default program a few addresses a minute, no
// more: a page cannot flood the desktop with browser windows.
constexpr std::size_t kDefaultProgramOpens = 3;
constexpr int64_t kDefaultProgramPeriodMs = 60 * 1000;

void OpenWithDefaultProgram(const char* uri) {
  static OpenLimit limit(kDefaultProgramOpens, kDefaultProgramPeriodMs);
  if (!limit.Take(g_get_monotonic_time() / 1000)) {
    OutputDebugFmt("[%s] not handed to the default program: too many in a minute", uri);
    return;
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    OutputDebugFmt("[%s] not opened: %s", uri, error->message);
    g_error_free(error);
  }
}

// window.open and target=_blank: a package or disk address opens a window
// of the program, if the page may (see AccessRules::BoundsForPageOpen);
// http(s) and mailto go to the user's default program, only from a user
// gesture. The page gets no window object back: the new window is a window
// of its own, as "OpenWindow" makes.
GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  try {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr || *uri == '\0') return nullptr;
    switch (ClassifyNewWindowTarget(uri)) {
      case NewWindowTarget::ProgramWindow: {
        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
        const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
        std::vector<std::string> bounds;
        if (!Options().pageOpenBounds ||
            !Options().pageOpenBounds(view, referer ? referer : "", bounds)) {
          OutputDebugFmt("New window for [%s] refused: a frame that may not open it may have asked",
                         uri);
          return nullptr;
        }
        if (Options().openWindow) Options().openWindow(uri, std::move(bounds));
        return nullptr;
      }
      case NewWindowTarget::DefaultProgram:
        if (!webkit_navigation_action_is_user_gesture(action)) {
          OutputDebugFmt("New window for [%s] refused: not asked for by the user", uri);
          return nullptr;
        }
        OpenWithDefaultProgram(uri);
        return nullptr;
      case NewWindowTarget::Refused:
        OutputDebugFmt("New window for [%s] refused: not a package or web address", uri);
        return nullptr;
    }
  } catch (const std::exception& e) {
    OutputDebugErrorEx("NewWindow", e);
  }
  return nullptr;
}

// A main frame shows only trusted addresses (and what the program itself
// loaded there): a plain link to any other address goes to the user's
// default program and the page stays. Judged on the main document's
// response, the last step before the page would be replaced, after any
// redirect.
gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  try {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !Options().trusts) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr || Options().trusts(uri)) return FALSE;
    const std::string_view address(uri);
    if (address.rfind("about:", 0) == 0 || address.rfind("data:", 0) == 0 ||
        address.rfind("blob:", 0) == 0)
      return FALSE;
    const std::string hostLoad = HostLoadedAddress(view);
    if (!hostLoad.empty() &&
        bridge::PermissionOrigin(hostLoad) == bridge::PermissionOrigin(address))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    OutputDebugFmt("Navigation to [%s] kept from the window: not a trusted address", uri);
    if (ClassifyNewWindowTarget(uri) == NewWindowTarget::DefaultProgram)
      OpenWithDefaultProgram(uri);
    return TRUE;
  } catch (const std::exception& e) {
    OutputDebugErrorEx("Navigation", e);
    return FALSE;
  }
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
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  UseDevelopmentTools(view);
}

}  // namespace orvex
