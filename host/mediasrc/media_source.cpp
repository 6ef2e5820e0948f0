// A GStreamer source for the package scheme, loaded by the media player in
// each web process. The player cannot read "orvex:" addresses through WebKit,
// so this element reads them from the host's loopback media endpoint with
// plain HTTP range requests. It offers random access (pull mode), so demuxers
// read it as they read a local file, and seeking is a new range request. It
// speaks HTTP itself rather than through an HTTP source element: that one
// would send the requests, and the secret in them, to any proxy the
// environment names. The page still sees its own address.
#include <arpa/inet.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "host/wire/media_address.h"

namespace {

constexpr int kTimeoutSeconds = 15;
constexpr std::size_t kMaxAnswerHead = 8192;

// The state of one element, kept apart from the GObject so it can hold C++
// members.
struct Reader {
  std::optional<orvex::bridge::LoopbackTarget> target;
  // Guards `fd` against unlock() on another thread, so it never shuts a
  // descriptor number that has been closed and reused meanwhile.
  std::mutex fdLock;
  int fd = -1;  // the open answer, read from `position` on
  guint64 position = 0;
  guint64 size = 0;
  bool sizeKnown = false;
  std::string pending;       // body bytes that came with the head
  bool interrupted = false;  // unlock() cut the connection (under fdLock)

  void Close() {
    std::lock_guard<std::mutex> hold(fdLock);
    if (fd >= 0) ::close(fd);
    fd = -1;
    pending.clear();
  }

  // False when unlock() came first: the new connection is not used.
  bool Adopt(int newFd) {
    std::lock_guard<std::mutex> hold(fdLock);
    fd = newFd;
    return !interrupted;
  }

  void Interrupt() {
    std::lock_guard<std::mutex> hold(fdLock);
    interrupted = true;
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }
};

struct OrvexMediaSrc {
  GstBaseSrc parent;
  gchar* uri;
  Reader* reader;
};
struct OrvexMediaSrcClass {
  GstBaseSrcClass parent;
};

void UriHandlerInit(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(OrvexMediaSrc, orvex_media_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, UriHandlerInit))

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

OrvexMediaSrc* Self(gpointer object) { return reinterpret_cast<OrvexMediaSrc*>(object); }

// Set by the web extension when the process starts.
const char* Endpoint() {
  static const GQuark key = g_quark_from_static_string(orvex::bridge::kMediaEndpointKey);
  return static_cast<const char*>(g_type_get_qdata(G_TYPE_OBJECT, key));
}

// ---- HTTP over the loopback address ------------------------------------------

bool SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Asks for the bytes from `offset` on and reads the answer's head. The
// answer: the status and the file's size, or nothing when there was none.
std::optional<orvex::bridge::MediaAnswer> Request(Reader& reader, guint64 offset) {
  reader.Close();
  const bool unixSocket = !reader.target->socketPath.empty();
  const int fd = ::socket(unixSocket ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  if (!reader.Adopt(fd)) return std::nullopt;
  timeval patience{kTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  if (unixSocket) {
    // The host's endpoint in its private folder: only this user reaches it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = reader.target->socketPath;
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return std::nullopt;
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(reader.target->port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return std::nullopt;
  }
  const std::string request =
      "GET " + reader.target->target +
      " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" + std::to_string(offset) + "-\r\n\r\n";
  if (!SendAll(fd, request)) return std::nullopt;
  std::string head;
  char chunk[2048];
  for (;;) {
    const auto end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
      reader.pending = head.substr(end + 4);
      head.resize(end + 2);
      break;
    }
    if (head.size() > kMaxAnswerHead) return std::nullopt;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    head.append(chunk, static_cast<std::size_t>(n));
  }
  reader.position = offset;
  return orvex::bridge::ParseMediaAnswerHead(head);
}

// ---- the URI handler ----------------------------------------------------------

GstURIType GetUriType(GType) { return GST_URI_SRC; }

const gchar* const* GetProtocols(GType) {
  static const gchar* const protocols[] = {"orvex", nullptr};
  return protocols;
}

gchar* GetUri(GstURIHandler* handler) {
  GST_OBJECT_LOCK(handler);
  gchar* uri = g_strdup(Self(handler)->uri);
  GST_OBJECT_UNLOCK(handler);
  return uri;
}

gboolean SetUri(GstURIHandler* handler, const gchar* uri, GError** error) {
  OrvexMediaSrc* self = Self(handler);
  if (!self->reader) return FALSE;
  const char* endpoint = Endpoint();
  const auto address =
      orvex::bridge::MediaEndpointAddress(uri ? uri : "", endpoint ? endpoint : "");
  auto target = address ? orvex::bridge::SplitLoopbackAddress(*address) : std::nullopt;
  if (!target) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI,
                "not a package media address, or no media endpoint in this process");
    return FALSE;
  }
  GST_OBJECT_LOCK(self);
  self->reader->target = std::move(target);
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

// ---- the source -----------------------------------------------------------------

bool Interrupted(Reader& reader) {
  std::lock_guard<std::mutex> hold(reader.fdLock);
  return reader.interrupted;
}

gboolean Start(GstBaseSrc* base) {
  if (!Self(base)->reader) return FALSE;
  Reader& reader = *Self(base)->reader;
  if (!reader.target) {
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("No media address was set"), (nullptr));
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> hold(reader.fdLock);
    reader.interrupted = false;
  }
  const auto answer = Request(reader, 0);
  if (answer && answer->status == 416) {  // an empty file
    reader.Close();
    reader.size = 0;
    reader.sizeKnown = true;
    return TRUE;
  }
  if (!answer || (answer->status != 200 && answer->status != 206) || answer->totalSize < 0) {
    reader.Close();
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("The media could not be read"),
                      ("status %d", answer ? answer->status : 0));
    return FALSE;
  }
  reader.size = static_cast<guint64>(answer->totalSize);
  reader.sizeKnown = true;
  return TRUE;
}

gboolean Stop(GstBaseSrc* base) {
  Self(base)->reader->Close();
  return TRUE;
}

gboolean GetSize(GstBaseSrc* base, guint64* size) {
  const Reader& reader = *Self(base)->reader;
  if (!reader.sizeKnown) return FALSE;
  *size = reader.size;
  return TRUE;
}

gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

// Cuts a read the streaming thread is blocked in, for a flushing seek or a
// state change; the next read opens a new answer.
gboolean Unlock(GstBaseSrc* base) {
  Self(base)->reader->Interrupt();
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc* base) {
  Reader& reader = *Self(base)->reader;
  std::lock_guard<std::mutex> hold(reader.fdLock);
  reader.interrupted = false;
  return TRUE;
}

GstFlowReturn Fill(GstBaseSrc* base, guint64 offset, guint length, GstBuffer* buffer) {
  Reader& reader = *Self(base)->reader;
  if (offset >= reader.size) return GST_FLOW_EOS;
  if (reader.fd < 0 || reader.position != offset) {
    const auto answer = Request(reader, offset);
    if (Interrupted(reader)) {
      reader.Close();
      return GST_FLOW_FLUSHING;
    }
    if (!answer || answer->status != 206) {
      reader.Close();
      GST_ELEMENT_ERROR(base, RESOURCE, READ, ("The media could not be read"),
                        ("status %d at %" G_GUINT64_FORMAT, answer ? answer->status : 0, offset));
      return GST_FLOW_ERROR;
    }
  }
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<guint64>(length, reader.size - offset));
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  std::size_t got = 0;
  const auto takePending = [&] {
    const std::size_t taken = std::min(wanted - got, reader.pending.size());
    std::copy_n(reader.pending.data(), taken, map.data + got);
    reader.pending.erase(0, taken);
    got += taken;
  };
  takePending();
  bool reopened = false;
  while (got < wanted) {
    const ssize_t n = ::recv(reader.fd, map.data + got, wanted - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      reopened = false;
      continue;
    }
    if (Interrupted(reader) || reopened) break;
    // The answer ended early: the endpoint closes a connection nobody has
    // read for a while (a paused player), or the file became shorter. Ask
    // once more from here; a second empty answer is the end.
    reopened = true;
    const auto answer = Request(reader, offset + got);
    if (!answer || answer->status != 206) break;
    takePending();
  }
  gst_buffer_unmap(buffer, &map);
  if (Interrupted(reader)) {
    reader.Close();
    return GST_FLOW_FLUSHING;
  }
  reader.position = offset + got;
  if (got < wanted) {
    reader.Close();
    if (got == 0) return GST_FLOW_EOS;
  }
  gst_buffer_set_size(buffer, got);
  GST_BUFFER_OFFSET(buffer) = offset;
  GST_BUFFER_OFFSET_END(buffer) = offset + got;
  return GST_FLOW_OK;
}

void orvex_media_src_init(OrvexMediaSrc* self) {
  self->reader = new (std::nothrow) Reader();
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

void OrvexMediaSrcFinalize(GObject* object) {
  OrvexMediaSrc* self = Self(object);
  if (self->reader) self->reader->Close();
  delete self->reader;
  g_free(self->uri);
  G_OBJECT_CLASS(orvex_media_src_parent_class)->finalize(object);
}

void orvex_media_src_class_init(OrvexMediaSrcClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = OrvexMediaSrcFinalize;
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = Start;
  base->stop = Stop;
  base->get_size = GetSize;
  base->is_seekable = IsSeekable;
  base->unlock = Unlock;
  base->unlock_stop = UnlockStop;
  base->fill = Fill;
  gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &srcTemplate);
  gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Orvex package media source",
                                        "Source/File", "Reads orvex: media addresses from the host",
                                        "Orvex");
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
