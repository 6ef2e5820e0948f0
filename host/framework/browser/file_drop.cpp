#include "host/framework/browser/file_drop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "host/core/log/log.h"
#include "host/framework/glib_holders.h"

namespace orvex {
namespace {

constexpr char kDroppedKey[] = "orvex-dropped-uris";

using UriList = std::vector<std::string>;

// The addresses of what is being dragged over the view, in the drag source's
// order; the view owns the list.
UriList& DroppedUris(WebKitWebView* view) {
  auto* uris = static_cast<UriList*>(g_object_get_data(G_OBJECT(view), kDroppedKey));
  if (uris == nullptr) {
    uris = new UriList();
    g_object_set_data_full(G_OBJECT(view), kDroppedKey, uris,
                           [](gpointer p) { delete static_cast<UriList*>(p); });
  }
  return *uris;
}

// WebKit asks for the dragged data while the drag moves over the view and
// again for the drop; each time the addresses are noted before WebKit's own
// handler runs. The signal has no result, so WebKit always gets the data.
void OnDragDataReceived(GtkWidget* widget, GdkDragContext*, gint, gint, GtkSelectionData* data,
                        guint, guint, gpointer) {
  try {
    GStrvPtr uris(gtk_selection_data_get_uris(data));
    if (!uris) return;
    auto& noted = DroppedUris(WEBKIT_WEB_VIEW(widget));
    noted.clear();
    for (gchar** uri = uris.get(); *uri != nullptr; ++uri)
      if (std::find(noted.begin(), noted.end(), *uri) == noted.end()) noted.emplace_back(*uri);
  } catch (const std::exception& e) {
    OutputDebugErrorEx("FileDrop", e);
  }
}

// A drop the page did not take makes WebKit open the dropped address in the
// view. That navigation, and only that one, is ignored.
gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  try {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr) return FALSE;
    auto& noted = DroppedUris(view);
    if (std::find(noted.begin(), noted.end(), uri) == noted.end()) return FALSE;
    noted.clear();
    OutputDebugFmt("FileDrop: the page did not take [%s]; it stays in place", uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  } catch (const std::exception& e) {
    OutputDebugErrorEx("FileDrop", e);
    return FALSE;
  }
}

}  // namespace

std::vector<std::string> DroppedFilePaths(WebKitWebView* view) {
  std::vector<std::string> paths;
  for (const std::string& uri : DroppedUris(view)) {
    GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

void KeepPageOnFileDrop(WebKitWebView* view) {
  g_signal_connect(view, "drag-data-received", G_CALLBACK(OnDragDataReceived), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
}

}  // namespace orvex
