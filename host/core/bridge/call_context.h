#pragma once
// What a bridge member sees of one call: who called (page and window), the
// arguments with the script language's kind codes and conversions, and a way
// to run script in the calling page while the call is still open.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/wire/protocol.h"
#include "host/wire/value.h"

namespace orvex::bridge {

// Argument kind codes as members compare them (CheckParams). Arrays count as
// objects; functions are not carried and arrive as undefined.
enum JsType : int {
  JSTYPE_NUMBER = 0,
  JSTYPE_STRING = 1,
  JSTYPE_BOOLEAN = 2,
  JSTYPE_OBJECT = 3,
  JSTYPE_UNDEFINED = 4,
  JSTYPE_NULL = 5,
};

int JsTypeOf(const ValueView& v);

// Runs script in a page. Implemented by the host's bridge server (and by one
// connection in tests).
class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;
  // Runs script in one document of the page (see protocol.h: 0 is the main
  // frame's, only while it is a trusted one); the web process drops it when
  // that document is no longer shown. False when the page cannot be reached.
  virtual bool RunScript(uint64_t page, std::string_view script, uint64_t document) = 0;
  // Also waits, where it can, for a page that is not inside a call to have
  // run the script: notices run synchronously in every window.
  virtual bool RunScriptWaited(uint64_t page, std::string_view script, uint64_t document) {
    return RunScript(page, script, document);
  }
  bool RunScript(uint64_t page, std::string_view script) { return RunScript(page, script, 0); }
  bool RunScriptWaited(uint64_t page, std::string_view script) {
    return RunScriptWaited(page, script, 0);
  }
  // The address may have host script run in it (it is trusted). Where a page
  // cannot be reached through its web process, its window asks this before
  // running script another way.
  virtual bool TrustsAddress(std::string_view) const { return true; }
};

// The frame that made a call.
struct CallerFrame {
  uint64_t document = 0;  // its document (protocol.h); 0: the page's main frame
  std::string uri;        // the address its document showed when it got the bridge
  // Origins whose rules bound what windows this frame opens get (its own,
  // when a rule narrows it, and its window's bounds).
  std::vector<std::string> bounds;
};

class CallContext {
 public:
  CallContext(uint64_t page, unsigned long callerWindow, CallKind kind,
              std::span<const ValueView> args, ScriptRunner* runner,
              const CallerFrame* caller = nullptr)
      : page_(page),
        callerWindow_(callerWindow),
        kind_(kind),
        args_(args),
        runner_(runner),
        caller_(caller) {}

  uint64_t PageId() const { return page_; }
  // X11 id of the calling page's window; 0 when it has none.
  unsigned long CallerWindow() const { return callerWindow_; }
  CallKind Kind() const { return kind_; }
  // The calling frame; the page's main frame, unbound, when the call came
  // without one (tests).
  const CallerFrame& Caller() const;
  uint64_t CallerDocument() const { return Caller().document; }

  int ParamCount() const { return static_cast<int>(args_.size()); }
  // A missing argument reads as undefined.
  const ValueView& Param(int i) const;
  int ParamType(int i) const { return JsTypeOf(Param(i)); }
  std::string ParamString(int i) const;
  int32_t ParamInt(int i) const;
  bool ParamBool(int i) const;
  double ParamNumber(int i) const;

  // True when at least kinds.size() arguments were passed and argument i has
  // kind kinds[i]; extra arguments are not examined. Kinds are compared, not
  // converted: "5" is no number.
  bool CheckParams(std::initializer_list<int> kinds) const;

  // Runs script in the calling document now; while this call is open the
  // page's web process runs it before the call returns.
  bool RunScriptInCaller(std::string_view script) const;

 private:
  uint64_t page_;
  unsigned long callerWindow_;
  CallKind kind_;
  std::span<const ValueView> args_;
  ScriptRunner* runner_;
  const CallerFrame* caller_;
};

// The synchronous callback: runs name("message") in the calling page while
// the call is still in progress. Traces "__ExecCallback callback:%s , msg : %s".
void ExecCallback(const CallContext& ctx, std::string_view callbackName, std::string_view message);

}  // namespace orvex::bridge
