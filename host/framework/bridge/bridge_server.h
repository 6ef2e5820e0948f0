#pragma once
// The host's end of the bridge: a private Unix socket that the web extension
// of every web process connects to, the token that proves a connection comes
// from our own extension, and the routing of calls to the bridge's members
// and of scripts to pages. Everything runs on the main loop.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "host/core/bridge/call_context.h"
#include "host/core/bridge/member_permissions.h"
#include "host/wire/trust.h"

namespace orvex {

class BridgeServer : public bridge::ScriptRunner {
 public:
  // What the server needs to know about the page that made a call. The
  // address is only read during the call.
  struct CallerPage {
    unsigned long window = 0;  // X11 id of the page's window
    std::string_view mainFrameUri;
  };
  // False when no window shows the page.
  using PageLookup = std::function<bool(uint64_t page, CallerPage& out)>;

  static BridgeServer& Instance();

  // The folder WebKit loads the extension from, beside the program, and the
  // module it must find there.
  static std::filesystem::path ExtensionFolder();
  static constexpr const char* kExtensionModule = "orvex-webext.so";

  // Creates the private folder (mode 0700, under $XDG_RUNTIME_DIR), the
  // socket and the token, and starts accepting. Call before the first view.
  // Fails when the system gives no random bytes for the token.
  bool Start(std::string* error);
  // Points the context at the extension's folder and hands every new web
  // process the socket path, the token, the trust rule and the member list.
  // Starts the server when that has not happened yet.
  // `mediaEndpoint` is handed to every web process for its media player.
  void ConfigureWebContext(WebKitWebContext* context, const std::string& mediaEndpoint = {});
  // Origins (besides the package scheme and file:) whose pages may use the
  // bridge, as preload.json lists them.
  void SetTrustedOrigins(std::vector<std::string> origins);
  // Which members the pages of each listed origin may use (preload.json's
  // "Bridge.Permissions"); others keep every member.
  void SetPermissions(const bridge::OriginPermissionList& permissions);
  // Where calls find their window. Until one is set every call is refused.
  void SetPageLookup(PageLookup lookup);
  // Whether the program is ending: a page busy in a long callback of its own
  // call is waited for while the main loop runs, until then.
  void SetProgramEnding(std::function<bool()> ending);
  // Told when a page's main document is ready, through its connection: in
  // order with the page's calls, so a call the page makes afterwards finds
  // it known. Must not throw.
  void SetDocumentReadyHandler(std::function<void(uint64_t page)> handler);

  // Runs script in a page through its web process: at once and waited for
  // when the page is inside a bridge call, otherwise queued in order. False
  // when the page has no bridge connection (yet).
  bool RunScript(uint64_t pageId, std::string_view script) override;
  // RunScript that also waits for an idle page to have run the script (see
  // HostConnection::RunScriptWaited).
  bool RunScriptWaited(uint64_t pageId, std::string_view script) override;

  const std::string& SocketPath() const;
  // What a connection must present first; handed to the extension only.
  const std::string& Token() const;
  // Closes every connection, the socket and its folder.
  void Stop();

 private:
  BridgeServer();
  ~BridgeServer() override;
  bool RunScriptOn(uint64_t pageId, std::string_view script, bool waited);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvex
