// orvex-notification-recorder: a desktop notification service for tests. It
// owns org.freedesktop.Notifications on the session bus and prints one line
// per notification it is asked to show: "notify SUMMARY|BODY". It prints
// "ready" once it owns the name.
#include <gio/gio.h>

#include <cstdio>

namespace {

// Introspection data that main registers with GDBus. Calls that name an unlisted method, or whose
// arguments differ from the signatures here, are answered with an error by GDBus and never reach
// OnCall, so a signature changed here must be changed in OnCall's format strings too.
constexpr char kInterface[] = R"XML(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)XML";

// Id of the newest notification. It is raised before use, so the first reply carries 1 and 0 is
// not handed out as an id.
guint gLastId = 0;

// Answers every method of kInterface by name. Each branch must return a value exactly once,
// because that call also gives up the invocation.
void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    // The "^as" format reads the array up to its null, so the terminator has to stay last.
    const gchar* caps[] = {"body", "actions", nullptr};
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(^as)", const_cast<gchar**>(caps)));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "recorder", "orvex-tests", "1", "1.2"));
  } else if (g_strcmp0(method, "Notify") == 0) {
    // The "&s" formats lend pointers into parameters: nothing here is freed, and the strings are
    // usable only while parameters lives. The three nulls skip the actions, hints and timeout.
    const gchar *app, *icon, *summary, *body;
    guint replaces;
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  nullptr, nullptr, nullptr);
    std::printf("notify %s|%s\n", summary, body);
    // Stdout is buffered in blocks when it is a pipe, so without the flush a test waiting for this
    // line would not see it.
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++gLastId));
  } else {
    // CloseNotification lands here; a null value sends the empty reply its signature asks for.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, &error);
  // The bus is asked for only if the XML parsed, so error holds at most one failure and the check
  // below covers both.
  GDBusConnection* bus = info ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) : nullptr;
  if (bus == nullptr) {
    std::fprintf(stderr, "recorder: %s\n", error ? error->message : "no bus");
    return 1;
  }
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  // The object is registered before the name is requested, so a client that finds the name also
  // finds the object.
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                    &vtable, nullptr, nullptr, &error);
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (owned == nullptr) {
    std::fprintf(stderr, "recorder: %s\n", error->message);
    return 1;
  }
  g_variant_unref(owned);
  std::printf("ready\n");
  std::fflush(stdout);
  // The null context is the default one, where the calls for the object are dispatched: OnCall
  // first runs inside this loop. Nothing quits the loop, so the process lasts until it is killed.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
