/*
 * Answers HTTP requests for audio and video, one request per connection, through a chain of
 * asynchronous GIO operations. Start makes the secret, binds the listener and routes accepted
 * sockets to OnIncoming, which wraps each in a Connection. A connection reads until the request
 * head is complete, picks an answer, sends the response head and then either splices the body or,
 * after a refusal, drains what the client still sends. Finish ends every path. A connection's back
 * pointer to the server doubles as its sign of life: callbacks check it before they go on, and the
 * server clears it when it is destroyed.
 */
#include "host/framework/browser/media_server.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>

#include "host/core/browser/byte_range.h"
#include "host/core/browser/media_request.h"
#include "host/core/log/log.h"
#include "host/framework/browser/package_scheme.h"
#include "host/framework/glib_holders.h"
#include "host/wire/media_address.h"

namespace orvex {

// Its address is handed to the signal handler and to every connection, so it must not move; the
// unique_ptr that owns it can.
struct MediaServer::Impl {
  struct Connection;

  // Borrowed and read at each request, so the table must outlive the server.
  const PackageTable* table = nullptr;
  std::string secret;
  std::string endpoint;
  std::string socketPath;  // removed when the server stops
  GObjectPtr<GSocketService> service;
  // Open connections; each also holds itself while an operation is pending,
  // so one the server has let go of finishes harmlessly.
  std::unordered_set<std::shared_ptr<Connection>> connections;

  static gboolean OnIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data);
};

// At most one stream operation is pending at a time, which is why a single chunk buffer and a
// single responseHead are enough. Starting a second one alongside would break that.
struct MediaServer::Impl::Connection : std::enable_shared_from_this<Connection> {
  Impl* server = nullptr;  // null once the server is gone or has let go
  GObjectPtr<GSocketConnection> socket;
  // Shared by every operation of the connection and never reset: once it is cancelled, whatever is
  // pending or started later fails.
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  // Source id, 0 when no timer runs. The timer holds a bare pointer to the connection, so the
  // destructor has to remove it.
  guint headDeadline = 0;
  std::string received;
  char chunk[2048];
  // GIO does not copy the bytes it writes, so this must stay unchanged until OnHeadSent runs.
  std::string responseHead;
  // Stays null when only a head is sent: HEAD requests, empty content, refusals and unsatisfiable
  // ranges.
  GObjectPtr<GInputStream> body;
  bool refused = false;
  std::size_t drained = 0;

  ~Connection() { CancelDeadline(); }

  GInputStream* Input() { return g_io_stream_get_input_stream(G_IO_STREAM(socket.get())); }
  GOutputStream* Output() { return g_io_stream_get_output_stream(G_IO_STREAM(socket.get())); }

  void CancelDeadline() {
    if (headDeadline) g_source_remove(headDeadline);
    headDeadline = 0;
  }

  // The pending operation's reference, handed to GIO as its user data.
  gpointer Hold() { return new std::shared_ptr<Connection>(shared_from_this()); }
  // Takes back what Hold allocated, so it must run exactly once per operation. The returned copy
  // keeps the connection alive to the end of the callback, even after Finish has dropped it from
  // the server's set.
  static std::shared_ptr<Connection> Release(gpointer held) {
    std::unique_ptr<std::shared_ptr<Connection>> owner(
        static_cast<std::shared_ptr<Connection>*>(held));
    return *owner;
  }

  void ReadMore() {
    g_input_stream_read_async(Input(), chunk, sizeof chunk, G_PRIORITY_DEFAULT, cancellable.get(),
                              OnRead, Hold());
  }

  // End of stream, an error and a cancellation all end the connection without an answer.
  // Exceptions are caught here because they must not unwind through GLib's C frames.
  static void OnRead(GObject* stream, GAsyncResult* result, gpointer held) {
    const auto self = Release(held);
    try {
      GError* error = nullptr;
      const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
      if (error) g_error_free(error);
      if (n <= 0 || !self->server) return self->Finish();
      self->received.append(self->chunk, static_cast<std::size_t>(n));
      // The end of the head may be split between two reads, so the search covers everything
      // received so far, not just the new chunk.
      const std::size_t end = MediaRequestHeadEnd(self->received);
      if (end == std::string::npos) {
        if (self->received.size() > kMaxMediaRequestHead) return self->Refuse(431);
        return self->ReadMore();
      }
      // The check above stops a head that never ends; this one catches a head whose end came in
      // the very read that crossed the limit, since one read can add up to 2048 bytes.
      if (end > kMaxMediaRequestHead) return self->Refuse(431);
      self->CancelDeadline();
      self->Answer(std::string_view(self->received).substr(0, end));
    } catch (const std::exception& e) {
      OutputDebugErrorEx("MediaServer", e);
      self->Finish();
    }
  }

  // Needs a non-null server, which OnRead has checked. The head is a view into received, so
  // received must not change meanwhile.
  void Answer(std::string_view head) {
    const MediaRequest request = ParseMediaRequest(head, server->secret);
    switch (request.verdict) {
      case MediaRequest::Verdict::BadRequest:
        return Refuse(400);
      case MediaRequest::Verdict::NotAllowed:
        return Refuse(405);
      case MediaRequest::Verdict::NotFound:
        return Refuse(404);
      case MediaRequest::Verdict::Serve:
        break;
    }
    auto content = FindSchemeContent(*server->table, request.path);
    // Anything but audio and video stays behind the package scheme, where
    // only the application's own pages can read it.
    if (!content || !IsMediaType(content->mimeType)) return Refuse(404);
    const std::uint64_t size = content->size;
    const ByteRangeAnswer range = ParseByteRange(request.range, size);
    switch (range.kind) {
      case ByteRangeAnswer::Kind::Whole:
        responseHead = MediaResponseHead(200, content->mimeType, size);
        // The head announces the full size even for a HEAD request; only the body is left out.
        if (!request.headOnly && size > 0) body = content->body(0, size);
        break;
      case ByteRangeAnswer::Kind::Partial:
        // The announced length is that of the part, not the file: bytes=100-199 of 1000 bytes
        // gives 206 with a length of 100, read from offset 100.
        responseHead = MediaResponseHead(206, content->mimeType, range.Length(),
                                         ContentRangeHeader(range, size));
        if (!request.headOnly) body = content->body(range.first, range.Length());
        break;
      case ByteRangeAnswer::Kind::Unsatisfiable:
        responseHead =
            MediaResponseHead(416, content->mimeType, 0, ContentRangeHeader(range, size));
        break;
    }
    SendHead();
  }

  void Refuse(int status) {
    // Refuse can come before the head is complete, with the timer still running; left alone, it
    // could cancel the sending of this answer.
    CancelDeadline();
    responseHead = MediaResponseHead(status, "text/plain", 0);
    body.reset();
    refused = true;
    SendHead();
  }

  // After a refusal the client may still be sending; closing with its bytes
  // unread would reset the connection and lose the answer on its way. So the
  // sending side is shut and a bounded amount read and dropped first.
  static constexpr std::size_t kMaxDrained = 64 * 1024;
  void Drain() {
    // Shuts only the writing side: the client sees the answer end while its own bytes can still be
    // read.
    g_socket_shutdown(g_socket_connection_get_socket(socket.get()), FALSE, TRUE, nullptr);
    g_input_stream_read_async(Input(), chunk, sizeof chunk, G_PRIORITY_DEFAULT, cancellable.get(),
                              OnDrained, Hold());
  }

  static void OnDrained(GObject* stream, GAsyncResult* result, gpointer held) {
    const auto self = Release(held);
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
    if (error) g_error_free(error);
    if (n <= 0 || !self->server) return self->Finish();
    self->drained += static_cast<std::size_t>(n);
    // With full chunks of 2048 bytes, 32 reads reach exactly 65536 and go on; the 33rd exceeds the
    // limit and ends the connection.
    if (self->drained > kMaxDrained) return self->Finish();
    g_input_stream_read_async(G_INPUT_STREAM(stream), self->chunk, sizeof self->chunk,
                              G_PRIORITY_DEFAULT, self->cancellable.get(), OnDrained, self->Hold());
  }

  void SendHead() {
    g_output_stream_write_all_async(Output(), responseHead.data(), responseHead.size(),
                                    G_PRIORITY_DEFAULT, cancellable.get(), OnHeadSent, Hold());
  }

  static void OnHeadSent(GObject* stream, GAsyncResult* result, gpointer held) {
    const auto self = Release(held);
    GError* error = nullptr;
    const bool sent =
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error);
    if (error) g_error_free(error);
    // Tested before the body, because a refusal has none and would otherwise finish without
    // draining.
    if (sent && self->refused && self->server) return self->Drain();
    if (!sent || !self->body || !self->server) return self->Finish();
    // The body goes from its stream (package bytes or the disk file) to the
    // socket a piece at a time; a player that stops listening (a seek
    // elsewhere) ends it with an error.
    g_output_stream_splice_async(G_OUTPUT_STREAM(stream), self->body.get(),
                                 G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, G_PRIORITY_DEFAULT,
                                 self->cancellable.get(), OnBodySent, self->Hold());
  }

  static void OnBodySent(GObject* stream, GAsyncResult* result, gpointer held) {
    const auto self = Release(held);
    GError* error = nullptr;
    g_output_stream_splice_finish(G_OUTPUT_STREAM(stream), result, &error);
    if (error) g_error_free(error);
    self->Finish();
  }

  // Does not finish the connection itself: cancelling makes the pending read fail, and OnRead then
  // does so. The id is zeroed first because returning G_SOURCE_REMOVE destroys the source, and
  // CancelDeadline must not remove it again.
  static gboolean OnHeadDeadline(gpointer data) {
    auto* self = static_cast<Connection*>(data);
    self->headDeadline = 0;
    g_cancellable_cancel(self->cancellable.get());
    return G_SOURCE_REMOVE;
  }

  // Lets the connection go: the socket closes when the last reference does.
  void Finish() {
    CancelDeadline();
    g_cancellable_cancel(cancellable.get());
    // Makes a second call harmless, and skips the set when the server has already let go.
    if (server) {
      Impl* owner = server;
      server = nullptr;
      owner->connections.erase(shared_from_this());
    }
  }
};

gboolean MediaServer::Impl::OnIncoming(GSocketService*, GSocketConnection* socket, GObject*,
                                       gpointer data) {
  auto* self = static_cast<Impl*>(data);
  try {
    if (self->connections.size() >= kMaxConnections) return TRUE;  // closed unanswered
    GSocket* raw = g_socket_connection_get_socket(socket);
    // This timeout starts anew with each wait, so a client sending a byte now and then would never
    // hit it; the separate deadline below bounds the whole head.
    g_socket_set_timeout(raw, kTimeoutSeconds);
    auto connection = std::make_shared<Connection>();
    connection->server = self;
    // The service drops its own reference after the signal, so the connection needs one to keep
    // the socket open.
    connection->socket.reset(G_SOCKET_CONNECTION(g_object_ref(socket)));
    connection->headDeadline =
        g_timeout_add_seconds(kTimeoutSeconds, Connection::OnHeadDeadline, connection.get());
    self->connections.insert(connection);
    connection->ReadMore();
  } catch (const std::exception& e) {
    OutputDebugErrorEx("MediaServer", e);
  }
  return TRUE;
}

MediaServer::MediaServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MediaServer::~MediaServer() {
  g_socket_service_stop(impl_->service.get());
  g_socket_listener_close(G_SOCKET_LISTENER(impl_->service.get()));
  if (!impl_->socketPath.empty()) ::unlink(impl_->socketPath.c_str());
  g_signal_handlers_disconnect_by_data(impl_->service.get(), impl_.get());
  // Pending operations end cancelled, each holding its own connection.
  auto open = std::move(impl_->connections);
  // The callbacks of cancelled operations may run after the Impl is freed, so each back pointer is
  // cleared before anything is cancelled.
  for (const auto& connection : open) {
    connection->server = nullptr;
    connection->CancelDeadline();
    g_cancellable_cancel(connection->cancellable.get());
    g_io_stream_close(G_IO_STREAM(connection->socket.get()), nullptr, nullptr);
  }
}

const std::string& MediaServer::Endpoint() const { return impl_->endpoint; }

// On failure returns null and, when error is not null, stores the reason there.
std::unique_ptr<MediaServer> MediaServer::Start(const PackageTable& table,
                                                const std::string& folder, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->table = &table;
  unsigned char random[32];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    if (error) *error = "no random bytes for the media endpoint's secret";
    return nullptr;
  }
  char hex[3];
  // Two digits per byte, zero-padded (10 becomes "0a"), so the secret always has 64 characters.
  for (unsigned char byte : random) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    impl->secret += hex;
  }

  impl->service.reset(g_socket_service_new());
  GError* failure = nullptr;
  if (!folder.empty()) {
    // A socket in the bridge's folder (mode 0700): no other user can reach
    // it, let alone hold its places; the secret still keeps out this user's
    // other programs.
    impl->socketPath = folder + "/media.sock";
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(impl->socketPath.c_str()));
    // Binding fails if a file already exists at this path, which is why the destructor unlinks it.
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(impl->service.get()), address.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                       nullptr, &failure)) {
      if (error) *error = failure ? failure->message : "cannot listen on " + impl->socketPath;
      if (failure) g_error_free(failure);
      impl->socketPath.clear();
      return nullptr;
    }
    impl->endpoint = bridge::UnixEndpointPrefix(impl->socketPath) + "/" + impl->secret;
  } else {
    GObjectPtr<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    // Port 0 lets the system choose; the address returned in bound tells which port it was, for
    // the endpoint below.
    GObjectPtr<GSocketAddress> address(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* bound = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(impl->service.get()), address.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound,
                                       &failure)) {
      if (error) *error = failure ? failure->message : "cannot listen on 127.0.0.1";
      if (failure) g_error_free(failure);
      return nullptr;
    }
    GObjectPtr<GSocketAddress> boundHolder(bound);
    const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    impl->endpoint = "http://127.0.0.1:" + std::to_string(port) + "/" + impl->secret;
  }
  g_signal_connect(impl->service.get(), "incoming", G_CALLBACK(Impl::OnIncoming), impl.get());
  g_socket_service_start(impl->service.get());
  return std::unique_ptr<MediaServer>(new MediaServer(std::move(impl)));
}

}  // namespace orvex
