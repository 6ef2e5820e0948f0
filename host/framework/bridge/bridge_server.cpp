#include "host/framework/bridge/bridge_server.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/core/bridge/host_connection.h"
#include "host/core/bridge/members.h"
#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/framework/bridge/extension_setup.h"
#include "host/framework/bridge/socket_watch.h"
#include "host/framework/glib_holders.h"

namespace orvex {

namespace {

// A token nobody can guess; empty when the system has no random source to
// give, which must stop start-up rather than spin or fall back to a guessable one.
std::string RandomToken() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return {};
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool SameUserPeer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

}  // namespace

struct BridgeServer::Impl {
  struct Connection {
    GObjectPtr<GSocketConnection> socket;
    guint watch = 0;
    guint bufferedIdle = 0;  // handles frames that came in while a script went out
    std::unique_ptr<bridge::HostConnection> host;
  };

  std::string folder;
  std::string socketPath;
  std::string token;
  GObjectPtr<GSocketService> service;
  std::vector<std::unique_ptr<Connection>> connections;
  std::vector<std::unique_ptr<Connection>> dropped;  // freed from an idle callback
  guint dropIdle = 0;
  bridge::TrustPolicy policy;
  PageLookup lookup;
  bool started = false;

  static gboolean OnIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer self);
  static gboolean OnReadable(gpointer connection);
  static gboolean OnBufferedInput(gpointer connection);
  static gboolean FreeDropped(gpointer self);

  bridge::Value OnCall(const bridge::CallRequest& request);
  bool Serve(Connection* connection);
  void Drop(Connection* connection);
  Connection* ConnectionOf(uint64_t page);
};

BridgeServer& BridgeServer::Instance() {
  static BridgeServer server;
  return server;
}

BridgeServer::BridgeServer() : impl_(std::make_unique<Impl>()) {}

BridgeServer::~BridgeServer() { Stop(); }

bool BridgeServer::Start(std::string* error) {
  if (impl_->started) return true;
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  std::string token = RandomToken();
  if (token.empty())
    return fail(std::string("no random source for the bridge token: ") + std::strerror(errno));
  // A folder only this user can enter: the socket inside needs no further
  // protection from other users, and the token keeps out other programs of
  // this user.
  const char* runtime = g_get_user_runtime_dir();
  std::string base = runtime && std::filesystem::is_directory(runtime) ? runtime : g_get_tmp_dir();
  std::string tmpl = base + "/orvex-bridge-XXXXXX";
  if (g_mkdtemp_full(tmpl.data(), 0700) == nullptr)
    return fail("cannot create a private folder in " + base);
  impl_->folder = tmpl;
  impl_->socketPath = tmpl + "/bridge.sock";
  impl_->token = std::move(token);

  impl_->service.reset(g_socket_service_new());
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(impl_->socketPath.c_str()));
  GError* raw = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(impl_->service.get()), address.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                     nullptr, &raw)) {
    GErrorPtr err(raw);
    impl_->service.reset();
    std::filesystem::remove(impl_->folder);
    return fail(std::string("cannot listen on the bridge socket: ") + err->message);
  }
  g_signal_connect(impl_->service.get(), "incoming", G_CALLBACK(Impl::OnIncoming), impl_.get());
  g_socket_service_start(impl_->service.get());
  impl_->started = true;
  return true;
}

void BridgeServer::Stop() {
  if (!impl_) return;
  for (auto& c : impl_->connections) {
    if (c->watch) g_source_remove(c->watch);
    if (c->bufferedIdle) g_source_remove(c->bufferedIdle);
  }
  impl_->connections.clear();
  impl_->dropped.clear();
  if (impl_->dropIdle) g_source_remove(impl_->dropIdle);
  impl_->dropIdle = 0;
  if (impl_->service) {
    g_socket_service_stop(impl_->service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(impl_->service.get()));
    impl_->service.reset();
  }
  if (!impl_->folder.empty()) {
    std::error_code ec;
    std::filesystem::remove(impl_->socketPath, ec);
    std::filesystem::remove(impl_->folder, ec);
    impl_->folder.clear();
  }
  impl_->started = false;
}

const std::string& BridgeServer::SocketPath() const { return impl_->socketPath; }

const std::string& BridgeServer::Token() const { return impl_->token; }

void BridgeServer::SetTrustedOrigins(std::vector<std::string> origins) {
  impl_->policy.origins = std::move(origins);
}

void BridgeServer::SetPageLookup(PageLookup lookup) { impl_->lookup = std::move(lookup); }

std::filesystem::path BridgeServer::ExtensionFolder() { return ProgramFolder() / "webext"; }

void BridgeServer::ConfigureWebContext(WebKitWebContext* context) {
  std::string error;
  if (!Start(&error)) OutputDebugError("Bridge server did not start: " + error);
  const std::string folder = ExtensionFolder().string();
  ExtensionSetup setup{impl_->socketPath, impl_->token, &impl_->policy};
  ConfigureExtension(context, folder, impl_->folder, setup);
}

bool BridgeServer::RunScript(uint64_t pageId, std::string_view script) {
  Impl::Connection* c = impl_->ConnectionOf(pageId);
  if (c == nullptr) return false;
  const bool sent = c->host->RunScript(pageId, script);
  // While the script went out the web process may have sent a call, which now
  // waits in the connection's buffer with nothing left on the socket to wake
  // the watch. Inside a call of this connection the call's own loop handles
  // it; otherwise the main loop does, right after the current callback.
  if (c->host->HasBufferedInput() && !c->host->InAnyCall() && !c->host->Closed() &&
      c->bufferedIdle == 0)
    c->bufferedIdle = g_idle_add(Impl::OnBufferedInput, c);
  return sent;
}

BridgeServer::Impl::Connection* BridgeServer::Impl::ConnectionOf(uint64_t page) {
  // A page can live in two processes for a moment after a navigation moved
  // it; the one that announced it last is the live one.
  Connection* best = nullptr;
  uint64_t bestStamp = 0;
  for (auto& c : connections) {
    const uint64_t stamp = c->host->PageStamp(page);
    if (stamp > bestStamp && !c->host->Closed()) {
      best = c.get();
      bestStamp = stamp;
    }
  }
  return best;
}

gboolean BridgeServer::Impl::OnIncoming(GSocketService*, GSocketConnection* socket, GObject*,
                                        gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  try {
    GSocket* gsocket = g_socket_connection_get_socket(socket);
    const int fd = g_socket_get_fd(gsocket);
    if (!SameUserPeer(fd)) return TRUE;  // dropped: the connection is unreferenced
    auto c = std::make_unique<Connection>();
    c->socket.reset(G_SOCKET_CONNECTION(g_object_ref(socket)));
    c->host = std::make_unique<bridge::HostConnection>(
        fd, impl->token, [impl](bridge::HostConnection&, const bridge::CallRequest& request) {
          return impl->OnCall(request);
        });
    c->watch = AddSocketWatch(fd, OnReadable, c.get());
    impl->connections.push_back(std::move(c));
  } catch (const std::exception& e) {
    OutputDebugErrorEx("BridgeServer.Accept", e);
  }
  return TRUE;
}

bool BridgeServer::Impl::Serve(Connection* c) {
  try {
    return c->host->OnReadableFollowingCalls({});
  } catch (const std::exception& e) {
    OutputDebugErrorEx("BridgeServer.Read", e);
  }
  return false;
}

gboolean BridgeServer::Impl::OnReadable(gpointer connection) {
  auto* c = static_cast<Connection*>(connection);
  if (Instance().impl_->Serve(c)) return G_SOURCE_CONTINUE;
  c->watch = 0;
  Instance().impl_->Drop(c);
  return G_SOURCE_REMOVE;
}

gboolean BridgeServer::Impl::OnBufferedInput(gpointer connection) {
  auto* c = static_cast<Connection*>(connection);
  c->bufferedIdle = 0;
  // A call of this connection that is still open further up the stack (a
  // nested main loop) handles what is buffered once its handler returns.
  if (c->host->InAnyCall() || Instance().impl_->Serve(c)) return G_SOURCE_REMOVE;
  if (c->watch) g_source_remove(c->watch);
  c->watch = 0;
  Instance().impl_->Drop(c);
  return G_SOURCE_REMOVE;
}

void BridgeServer::Impl::Drop(Connection* connection) {
  // The connection may be further up this stack (a nested main loop inside
  // one of its calls), so it is only freed from an idle callback.
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if (it->get() != connection) continue;
    if (connection->bufferedIdle) g_source_remove(connection->bufferedIdle);
    connection->bufferedIdle = 0;
    if (connection->host->Authenticated())
      OutputDebugFmt("Bridge connection of web process %u closed", connection->host->PeerPid());
    dropped.push_back(std::move(*it));
    connections.erase(it);
    if (dropIdle == 0) dropIdle = g_idle_add(FreeDropped, this);
    return;
  }
}

gboolean BridgeServer::Impl::FreeDropped(gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  impl->dropIdle = 0;
  impl->dropped.clear();
  return G_SOURCE_REMOVE;
}

bridge::Value BridgeServer::Impl::OnCall(const bridge::CallRequest& request) {
  // The web process names the page; the host checks what that page shows now,
  // so a page that navigated away from trusted content loses the bridge even
  // if its web process still has the globals.
  CallerPage caller;
  if (!lookup || !lookup(request.page, caller) ||
      !bridge::IsTrustedUri(caller.mainFrameUri, policy)) {
    return request.kind == bridge::CallKind::Function
               ? bridge::BridgeMembers::Instance().RefusedAnswer(request.name)
               : bridge::Value::Null();
  }
  bridge::CallContext ctx(request.page, caller.window, request.kind, request.args, &Instance());
  return bridge::BridgeMembers::Instance().Invoke(request.name, ctx);
}

}  // namespace orvex
