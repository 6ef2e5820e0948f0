// Local scripts. Each runs in the helper program with a fresh engine, for at
// most the script time limit; the call waits for it on the main loop, as
// every bridge call does.
#include "host/framework/ops/script.h"

#include "host/core/script/local_script.h"
#include "host/framework/process/local_script_runner.h"

namespace orvex::ops {

using bridge::CallContext;
using bridge::Value;

// A script error, a bad language or the time limit throws from the answer's
// conversion; the member's boundary traces it and answers null.
Value CallLocalScript(CallContext& ctx) {
  const std::optional<script::LocalScriptRequest> request = script::CallLocalScriptRequest(ctx);
  if (!request) return Value::Null();
  return script::ToCallLocalScriptAnswer(
      process::RunLocalScript(*request, script::ScriptTimeLimit()));
}

namespace {

// Every failure answers the empty text, untraced.
Value ExecuteLocalScript(CallContext& ctx) {
  script::LocalScriptRequest request;
  request.script = ctx.ParamString(1);
  request.expression = ctx.ParamString(2);
  return Value::String(script::ToExecuteLocalScriptText(
      process::RunLocalScript(request, script::ScriptTimeLimit())));
}

}  // namespace

void AddScriptOperations(bridge::Dispatcher& sys) {
  sys.Add("ExecuteLocalScript", ExecuteLocalScript);
}

}  // namespace orvex::ops
