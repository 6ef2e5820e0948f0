#include "host/framework/bridge/bridge_server.h"

#include <glib-unix.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "host/core/bridge/host_connection.h"
#include "host/core/bridge/members.h"
#include "host/core/bridge/page_owners.h"
#include "host/core/log/log.h"
#include "host/core/log/program_location.h"
#include "host/framework/bridge/busy_wait.h"
#include "host/framework/bridge/extension_setup.h"
#include "host/framework/bridge/owned_fd.h"
#include "host/framework/bridge/socket_watch.h"
#include "host/framework/bridge/stale_bridge_folders.h"
#include "host/framework/glib_holders.h"
#include "host/wire/script_conversions.h"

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

// A web process connects and says hello at once; anything slower is not one.
constexpr guint kHelloDeadlineMs = 2000;
// Connections that may wait for their hello at the same time. A host has a
// web process or a few starting at once; more than this is somebody else.
constexpr size_t kMaxAwaitingHello = 64;
constexpr int kListenBacklog = 128;
// Accepts per wake-up, so a flood of connections cannot hold the loop.
constexpr int kAcceptsPerWakeUp = 32;
constexpr int kAcceptBackoffMinMs = 50;
constexpr int kAcceptBackoffMaxMs = 1000;
constexpr gint64 kAcceptReportIntervalUs = 10 * G_USEC_PER_SEC;
constexpr guint kDroppedRetryMs = 100;
// How many eval time-outs a silent page may hold up another page's finished
// call (20 s with the default).
constexpr int kGiveWayTimeOuts = 10;

bool SameUserPeer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

}  // namespace

struct BridgeServer::Impl {
  struct Connection {
    OwnedFd fd;
    guint watch = 0;
    guint bufferedIdle = 0;  // handles frames that came in while a script went out
    guint helloDeadline = 0;
    bool awaitingHello = true;
    std::unique_ptr<bridge::HostConnection> host;
  };

  std::string folder;
  std::string socketPath;
  std::string token;
  OwnedFd listener;
  guint acceptWatch = 0;
  guint acceptRetry = 0;
  int acceptBackoffMs = kAcceptBackoffMinMs;
  gint64 lastAcceptReport = 0;  // monotonic µs of the last accept error line
  int unreportedAcceptErrors = 0;
  // Before the connections: their ends take their pages out of it when freed.
  bridge::PageOwners owners;
  std::vector<std::unique_ptr<Connection>> connections;
  std::vector<std::unique_ptr<Connection>> dropped;  // freed from an idle callback
  guint dropIdle = 0;
  size_t awaitingHello = 0;
  std::unordered_map<const bridge::HostConnection*, Connection*> byHost;
  bridge::AccessRules rules;
  PageLookup lookup;
  std::function<bool()> programEnding;
  std::function<void(uint64_t page)> documentReady;
  // ORVEX_EVAL_TIMEOUT_MS, read at start.
  std::chrono::milliseconds evalTimeout{bridge::HostConnection::kEvalTimeoutMs};
  bool started = false;

  static gboolean OnAcceptable(gint fd, GIOCondition, gpointer self);
  static gboolean OnAcceptRetry(gpointer self);
  static gboolean OnHelloDeadline(gpointer connection);
  static gboolean OnReadable(gpointer connection);
  static gboolean OnBufferedInput(gpointer connection);
  static gboolean FreeDropped(gpointer self);

  void AcceptPending();
  void Adopt(OwnedFd fd);
  void BackOffAccepting(int error);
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
  // Without XDG_RUNTIME_DIR GLib names the cache folder, whose path may be
  // too long for a socket address; the temporary folder then serves.
  if (base.size() + sizeof "/orvex-bridge-XXXXXX/bridge.sock" > sizeof(sockaddr_un::sun_path))
    base = g_get_tmp_dir();
  RemoveStaleBridgeFolders(base);
  std::string tmpl = base + "/orvex-bridge-XXXXXX";
  if (g_mkdtemp_full(tmpl.data(), 0700) == nullptr)
    return fail("cannot create a private folder in " + base);
  impl_->folder = tmpl;
  impl_->socketPath = tmpl + "/bridge.sock";
  impl_->token = std::move(token);
  impl_->evalTimeout = bridge::EvalTimeoutSetting(std::getenv("ORVEX_EVAL_TIMEOUT_MS"));

  OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const bool fits = impl_->socketPath.size() < sizeof addr.sun_path;
  if (fits) std::memcpy(addr.sun_path, impl_->socketPath.c_str(), impl_->socketPath.size() + 1);
  if (!listener || !fits ||
      ::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.Get(), kListenBacklog) != 0) {
    const std::string reason = fits ? std::strerror(errno) : "path too long";
    std::error_code ec;
    std::filesystem::remove(impl_->socketPath, ec);
    std::filesystem::remove(impl_->folder, ec);
    impl_->folder.clear();
    return fail("cannot listen on the bridge socket: " + reason);
  }
  impl_->listener = std::move(listener);
  impl_->acceptWatch =
      g_unix_fd_add(impl_->listener.Get(), G_IO_IN, Impl::OnAcceptable, impl_.get());
  impl_->started = true;
  return true;
}

void BridgeServer::Stop() {
  if (!impl_) return;
  for (auto& c : impl_->connections) {
    if (c->watch) g_source_remove(c->watch);
    if (c->bufferedIdle) g_source_remove(c->bufferedIdle);
  }
  for (auto& c : impl_->connections)
    if (c->helloDeadline) g_source_remove(c->helloDeadline);
  impl_->connections.clear();
  impl_->byHost.clear();
  impl_->awaitingHello = 0;
  impl_->dropped.clear();
  if (impl_->dropIdle) g_source_remove(impl_->dropIdle);
  impl_->dropIdle = 0;
  if (impl_->acceptWatch) g_source_remove(impl_->acceptWatch);
  if (impl_->acceptRetry) g_source_remove(impl_->acceptRetry);
  impl_->acceptWatch = impl_->acceptRetry = 0;
  impl_->listener.Reset();
  if (!impl_->folder.empty()) {
    std::error_code ec;
    std::filesystem::remove(impl_->socketPath, ec);
    // The media endpoint's socket, should it still be there (media.md).
    std::filesystem::remove(impl_->folder + "/media.sock", ec);
    std::filesystem::remove(impl_->folder, ec);
    impl_->folder.clear();
  }
  impl_->started = false;
}

const std::string& BridgeServer::SocketPath() const { return impl_->socketPath; }

const std::string& BridgeServer::Token() const { return impl_->token; }

void BridgeServer::SetTrustedOrigins(std::vector<std::string> origins) {
  impl_->rules.SetTrustedOrigins(std::move(origins));
}

void BridgeServer::SetPermissions(const bridge::OriginPermissionList& permissions) {
  impl_->rules.SetPermissions(permissions);
}

const bridge::AccessRules& BridgeServer::Rules() const { return impl_->rules; }

bool BridgeServer::FramesOf(uint64_t pageId, std::vector<std::string>& uris) {
  Impl::Connection* c = impl_->ConnectionOf(pageId);
  uris.clear();
  return c != nullptr && c->host->FramesOf(pageId, uris);
}

bool BridgeServer::TrustsAddress(std::string_view uri) const { return impl_->rules.Trusts(uri); }

void BridgeServer::SetPageLookup(PageLookup lookup) { impl_->lookup = std::move(lookup); }

void BridgeServer::SetProgramEnding(std::function<bool()> ending) {
  impl_->programEnding = std::move(ending);
}

void BridgeServer::SetDocumentReadyHandler(std::function<void(uint64_t page)> handler) {
  impl_->documentReady = std::move(handler);
}

std::filesystem::path BridgeServer::ExtensionFolder() { return ProgramFolder() / "webext"; }

void BridgeServer::ConfigureWebContext(WebKitWebContext* context,
                                       const std::string& mediaEndpoint) {
  std::string error;
  if (!Start(&error)) OutputDebugError("Bridge server did not start: " + error);
  const std::string folder = ExtensionFolder().string();
  ExtensionSetup setup{impl_->socketPath, impl_->token, &impl_->rules.Trust(), mediaEndpoint};
  ConfigureExtension(context, folder, impl_->folder, setup);
}

bool BridgeServer::RunScript(uint64_t pageId, std::string_view script, uint64_t document) {
  return RunScriptOn(pageId, script, document, false);
}

bool BridgeServer::RunScriptWaited(uint64_t pageId, std::string_view script, uint64_t document) {
  return RunScriptOn(pageId, script, document, true);
}

bool BridgeServer::RunScriptOn(uint64_t pageId, std::string_view script, uint64_t document,
                               bool waited) {
  Impl::Connection* c = impl_->ConnectionOf(pageId);
  if (c == nullptr) return false;
  const bool sent = waited ? c->host->RunScriptWaited(pageId, script, document)
                           : c->host->RunScript(pageId, script, document);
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
  const bridge::HostConnection* owner = owners.OwnerOf(page);
  if (owner == nullptr) return nullptr;
  const auto it = byHost.find(owner);
  return it == byHost.end() || it->second->host->Closed() ? nullptr : it->second;
}

gboolean BridgeServer::Impl::OnAcceptable(gint, GIOCondition, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  impl->AcceptPending();
  // Out of descriptors (or memory), the listener stays readable: watching it
  // again at once would spin. A timer brings it back.
  return impl->acceptRetry != 0 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

gboolean BridgeServer::Impl::OnAcceptRetry(gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  impl->acceptRetry = 0;
  impl->acceptWatch = g_unix_fd_add(impl->listener.Get(), G_IO_IN, OnAcceptable, impl);
  return G_SOURCE_REMOVE;
}

void BridgeServer::Impl::AcceptPending() {
  for (int i = 0; i < kAcceptsPerWakeUp; ++i) {
    const int fd = ::accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      acceptBackoffMs = kAcceptBackoffMinMs;
      try {
        Adopt(OwnedFd(fd));
      } catch (const std::exception& e) {
        OutputDebugErrorEx("BridgeServer.Accept", e);
      }
      continue;
    }
    switch (errno) {
      case EAGAIN:
      case EINTR:
        return;
      case ECONNABORTED:
      case EPROTO:
      case EPERM:
        continue;  // that connection is gone; others may wait
      default:
        BackOffAccepting(errno);
        return;
    }
  }
}

void BridgeServer::Impl::BackOffAccepting(int error) {
  // Typically EMFILE: the descriptors are used up, by us or by somebody
  // flooding the socket. Try again later, later each time, and say so at most
  // once in a while, so neither the CPU nor the log fill up.
  const gint64 now = g_get_monotonic_time();
  if (lastAcceptReport == 0 || now - lastAcceptReport >= kAcceptReportIntervalUs) {
    OutputDebugErrorFmt("Bridge socket cannot accept: %s (%d more since the last report)",
                        std::strerror(error), unreportedAcceptErrors);
    lastAcceptReport = now;
    unreportedAcceptErrors = 0;
  } else {
    ++unreportedAcceptErrors;
  }
  if (acceptWatch) g_source_remove(acceptWatch);
  acceptWatch = 0;
  acceptRetry = g_timeout_add(static_cast<guint>(acceptBackoffMs), OnAcceptRetry, this);
  acceptBackoffMs = std::min(acceptBackoffMs * 2, kAcceptBackoffMaxMs);
}

void BridgeServer::Impl::Adopt(OwnedFd fd) {
  if (!SameUserPeer(fd.Get())) return;  // closed on the way out
  // Connections that have not shown the token yet cost a descriptor each and
  // prove nothing: only a few may wait at once, each for a short while. A web
  // process sends its hello right after connecting, so neither limit touches
  // one: when they are all taken, hellos that arrived meanwhile are read
  // first, and then the one that has waited longest makes room.
  if (awaitingHello >= kMaxAwaitingHello) {
    std::vector<Connection*> waiting;
    for (auto& c : connections)
      if (c->awaitingHello) waiting.push_back(c.get());
    for (Connection* c : waiting) {
      if (!c->host->InAnyCall() && !Serve(c)) {
        if (c->watch) g_source_remove(c->watch);
        c->watch = 0;
        Drop(c);
      }
    }
    for (auto& c : connections) {
      if (awaitingHello < kMaxAwaitingHello) break;
      if (!c->awaitingHello) continue;
      if (c->watch) g_source_remove(c->watch);
      c->watch = 0;
      Drop(c.get());
      break;
    }
  }
  auto c = std::make_unique<Connection>();
  Connection* raw = c.get();
  c->host = std::make_unique<bridge::HostConnection>(
      fd.Get(), token,
      [this](bridge::HostConnection&, const bridge::CallRequest& request) {
        return OnCall(request);
      },
      &owners);
  c->host->SetEvalTimeout(evalTimeout);
  c->host->SetDocumentReadyHandler([this](uint64_t page) {
    try {
      if (documentReady) documentReady(page);
    } catch (const std::exception& e) {
      OutputDebugErrorEx("BridgeServer.DocumentReady", e);
    }
  });
  // A page silent this long in its busy wait, while a wait further out (another
  // page's finished call) is held up behind it, is taken for broken after all.
  const auto giveWayAfter = evalTimeout * kGiveWayTimeOuts;
  c->host->SetBusyWait([this, giveWayAfter](int socket) {
    return ServeMainLoopUntilReadable(socket, programEnding, giveWayAfter);
  });
  c->fd = std::move(fd);
  c->watch = AddSocketWatch(c->fd.Get(), OnReadable, raw);
  c->helloDeadline = g_timeout_add(kHelloDeadlineMs, OnHelloDeadline, raw);
  ++awaitingHello;
  byHost.emplace(raw->host.get(), raw);
  connections.push_back(std::move(c));
}

gboolean BridgeServer::Impl::OnHelloDeadline(gpointer connection) {
  auto* c = static_cast<Connection*>(connection);
  c->helloDeadline = 0;
  Impl& impl = *Instance().impl_;
  // The hello may be waiting unread when the loop was busy; it counts.
  if (c->awaitingHello && !c->host->InAnyCall() && impl.Serve(c) && !c->awaitingHello)
    return G_SOURCE_REMOVE;
  if (c->awaitingHello || c->host->Closed()) {
    if (c->watch) g_source_remove(c->watch);
    c->watch = 0;
    impl.Drop(c);
  }
  return G_SOURCE_REMOVE;
}

bool BridgeServer::Impl::Serve(Connection* c) {
  bool open = false;
  try {
    open = c->host->OnReadableFollowingCalls({});
  } catch (const std::exception& e) {
    OutputDebugErrorEx("BridgeServer.Read", e);
  }
  if (open && c->awaitingHello && c->host->Authenticated()) {
    c->awaitingHello = false;
    --awaitingHello;
    if (c->helloDeadline) g_source_remove(c->helloDeadline);
    c->helloDeadline = 0;
  }
  return open;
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
    if (connection->helloDeadline) g_source_remove(connection->helloDeadline);
    connection->helloDeadline = 0;
    if (connection->awaitingHello) --awaitingHello;
    connection->awaitingHello = false;
    byHost.erase(connection->host.get());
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
  // Idle callbacks also run in nested loops (a dialog's, a busy wait's): a
  // connection whose call or script wait is still on the stack below is
  // freed once it has returned.
  std::erase_if(impl->dropped, [](const auto& c) { return !c->host->Busy(); });
  if (!impl->dropped.empty()) impl->dropIdle = g_timeout_add(kDroppedRetryMs, FreeDropped, impl);
  return G_SOURCE_REMOVE;
}

bridge::Value BridgeServer::Impl::OnCall(const bridge::CallRequest& request) {
  bridge::BridgeMembers& members = bridge::BridgeMembers::Instance();
  const auto refused = [&] {
    if (request.kind == bridge::CallKind::Getter) return bridge::Value::Undefined();
    return request.kind == bridge::CallKind::Function ? members.RefusedAnswer(request.name)
                                                      : bridge::Value::Null();
  };
  CallerPage caller;
  if (!lookup || !lookup(request.page, caller)) {
    OutputDebugFmt("Bridge: refused a call of %s from page %llu, which no window shows",
                   std::string(request.name), static_cast<unsigned long long>(request.page));
    return refused();
  }
  const bool dispatcher = members.FindDispatcher(request.name) != nullptr;
  const std::string operation =
      dispatcher && request.kind == bridge::CallKind::Function && !request.args.empty()
          ? bridge::ToString(request.args[0])
          : std::string();
  // The calling frame is judged, by its own origin; the page it sits in
  // lends it nothing.
  const bridge::FrameAccessQuery query{request.frame.uri, caller.bounds, request.name, operation};
  switch (rules.Decide(query)) {
    case bridge::FrameAccess::Granted:
      break;
    case bridge::FrameAccess::Untrusted:
      OutputDebugFmt("Bridge: refused a call of %s from an untrusted frame [%s]",
                     std::string(request.name), std::string(request.frame.uri));
      return refused();
    case bridge::FrameAccess::NotGiven:
      OutputDebugFmt("Bridge: %s may not use %s%s%s", bridge::PermissionOrigin(request.frame.uri),
                     std::string(request.name), std::string(dispatcher ? "." : ""), operation);
      return refused();
  }
  bridge::CallerFrame frame;
  frame.document = request.frame.document;
  frame.uri.assign(request.frame.uri);
  frame.bounds = rules.BoundsForOpened(request.frame.uri, caller.bounds);
  bridge::CallContext ctx(request.page, caller.window, request.kind, request.args, &Instance(),
                          &frame);
  return members.Invoke(request.name, ctx);
}

}  // namespace orvex
