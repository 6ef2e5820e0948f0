// A GStreamer source for the package scheme, loaded by the media player in
// each web process. The player cannot read "orvex:" addresses through WebKit,
// so this element hands the address to the host's loopback media endpoint
// and lets an HTTP source fetch it from there: byte ranges make seeking work
// as it does for any web address. The page still sees its own address.
#include <gst/gst.h>

#include <string>

#include "host/wire/media_address.h"

namespace {

struct OrvexMediaSrc {
  GstBin parent;
  GstElement* http;  // owned by the bin; null when no HTTP source is installed
  gchar* uri;
};
struct OrvexMediaSrcClass {
  GstBinClass parent;
};

void UriHandlerInit(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(OrvexMediaSrc, orvex_media_src, GST_TYPE_BIN,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, UriHandlerInit))

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Set by the web extension when the process starts.
const char* Endpoint() {
  static const GQuark key = g_quark_from_static_string(orvex::bridge::kMediaEndpointKey);
  return static_cast<const char*>(g_type_get_qdata(G_TYPE_OBJECT, key));
}

GstURIType GetUriType(GType) { return GST_URI_SRC; }

const gchar* const* GetProtocols(GType) {
  static const gchar* const protocols[] = {"orvex", nullptr};
  return protocols;
}

gchar* GetUri(GstURIHandler* handler) {
  auto* self = reinterpret_cast<OrvexMediaSrc*>(handler);
  GST_OBJECT_LOCK(self);
  gchar* uri = g_strdup(self->uri);
  GST_OBJECT_UNLOCK(self);
  return uri;
}

gboolean SetUri(GstURIHandler* handler, const gchar* uri, GError** error) {
  auto* self = reinterpret_cast<OrvexMediaSrc*>(handler);
  const char* endpoint = Endpoint();
  const auto address =
      orvex::bridge::MediaEndpointAddress(uri ? uri : "", endpoint ? endpoint : "");
  if (!self->http || !address) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI,
                self->http ? "not a package media address, or no media endpoint in this process"
                           : "no HTTP source element is installed (souphttpsrc)");
    return FALSE;
  }
  g_object_set(self->http, "location", address->c_str(), nullptr);
  GST_OBJECT_LOCK(self);
  g_free(self->uri);
  self->uri = g_strdup(uri);
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

void UriHandlerInit(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = GetUriType;
  handler->get_protocols = GetProtocols;
  handler->get_uri = GetUri;
  handler->set_uri = SetUri;
}

// The endpoint is on this machine and answers at disk speed, so the source
// does not call itself bandwidth-limited: playbin then reads it as it reads a
// file, instead of buffering a network stream (and reporting buffering the
// page would wait for) before it starts.
gboolean OnGhostQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  if (!gst_pad_query_default(pad, parent, query)) return FALSE;
  if (GST_QUERY_TYPE(query) == GST_QUERY_SCHEDULING) {
    GstSchedulingFlags flags;
    gint minSize = 0, maxSize = 0, align = 0;
    gst_query_parse_scheduling(query, &flags, &minSize, &maxSize, &align);
    flags = static_cast<GstSchedulingFlags>(flags & ~GST_SCHEDULING_FLAG_BANDWIDTH_LIMITED);
    gst_query_set_scheduling(query, flags, minSize, maxSize, align);
  }
  return TRUE;
}

void orvex_media_src_init(OrvexMediaSrc* self) {
  GST_OBJECT_FLAG_SET(self, GST_ELEMENT_FLAG_SOURCE);
  self->http = gst_element_factory_make("souphttpsrc", nullptr);
  if (!self->http) return;
  // The endpoint is on the loopback address: a proxy from the environment
  // must not see its requests (nor the secret in them).
  g_object_set(self->http, "proxy", nullptr, nullptr);
  gst_bin_add(GST_BIN(self), self->http);
  GstPad* target = gst_element_get_static_pad(self->http, "src");
  GstPad* ghost =
      gst_ghost_pad_new_from_template("src", target, gst_static_pad_template_get(&srcTemplate));
  gst_object_unref(target);
  gst_pad_set_query_function(ghost, OnGhostQuery);
  gst_element_add_pad(GST_ELEMENT(self), ghost);
}

void OrvexMediaSrcFinalize(GObject* object) {
  g_free(reinterpret_cast<OrvexMediaSrc*>(object)->uri);
  G_OBJECT_CLASS(orvex_media_src_parent_class)->finalize(object);
}

void orvex_media_src_class_init(OrvexMediaSrcClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = OrvexMediaSrcFinalize;
  gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &srcTemplate);
  gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Orvex package media source",
                                        "Source/Network",
                                        "Reads orvex: media addresses from the host", "Orvex");
}

gboolean PluginInit(GstPlugin* plugin) {
  return gst_element_register(plugin, "orvexmediasrc", GST_RANK_PRIMARY,
                              orvex_media_src_get_type());
}

}  // namespace

#define PACKAGE "orvex"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvexmedia,
                  "Package media for Orvex web processes", PluginInit, "1.0", "LGPL", "Orvex",
                  "https://localhost/")
