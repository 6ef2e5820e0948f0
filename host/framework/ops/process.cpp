// The process runner's operations. "StartRun" and "StartRunEx" run on the
// main loop and call their page back inside the call; "AsyncStartRun" runs
// on a thread of its own and posts its callbacks to the main window.
#include "host/framework/ops/process.h"

#include <signal.h>

#include <memory>

#include "host/core/bridge/callback_encoding.h"
#include "host/core/log/log.h"
#include "host/core/process/callback_budget.h"
#include "host/core/process/exit_status.h"
#include "host/core/process/input_lines.h"
#include "host/core/process/line_splitter.h"
#include "host/core/process/nesting_depth.h"
#include "host/core/system/worker_pool.h"
#include "host/core/text/locale_charset.h"
#include "host/framework/bridge/busy_wait.h"
#include "host/framework/forms/post_script_callback.h"
#include "host/framework/forms/twke_application.h"
#include "host/framework/process/process_runner.h"

namespace orvex::ops {
namespace {

using bridge::CallContext;
using bridge::Value;

// Posted callbacks one run may have waiting before its worker stops reading.
constexpr std::size_t kWaitingCallbacksPerRun = 64;

// What the handlers of one run read. Names and input are carried whole,
// whatever their length.
struct TProcessCallbackContext {
  unsigned long Window = 0;
  std::string InputParams;
  std::string StartCallback;
  std::string ResponseCallback;
};

// The synchronous runs wait for their child with the main loop going on:
// other windows paint and their pages call meanwhile, only the calling page
// waits, as it does in a dialog. Once the program is ending the run waits
// on its own.
void WaitServingTheLoop(std::span<const pollfd> fds) {
  ServeMainLoopUntilReady(fds, [] { return TwkeApplication::Instance().Terminated(); });
}

std::string OptionalString(const CallContext& ctx, int index) {
  return ctx.ParamCount() > index ? ctx.ParamString(index) : std::string();
}
bool OptionalBool(const CallContext& ctx, int index, bool fallback) {
  return ctx.ParamCount() > index ? ctx.ParamBool(index) : fallback;
}
const char* ShowText(bool show) { return show ? "True" : "False"; }

// Posts the start callback, then answers the input lines in the locale's
// character set. Bad input is traced and the child runs without it.
std::vector<std::string> OnProcessStart(const TProcessCallbackContext& context, pid_t pid) {
  std::vector<std::string> lines;
  try {
    if (!context.StartCallback.empty())
      PostScriptCallback(context.Window, 1, context.StartCallback, std::to_string(pid));
    if (!context.InputParams.empty()) {
      for (const std::string& line : process::BuildInputLines(context.InputParams)) {
        OutputDebugFmt("OnProceseStart LParamsText = %s", line);
        lines.push_back(ToLocaleCharset(line));
      }
    }
  } catch (const std::exception& e) {
    OutputDebugErrorEx("OnProceseStart", e);
  }
  return lines;
}

// The piece as UTF-8 and encoded for the callback, with the two traces
// (formatted only when someone reads them: output can be large).
std::string EncodeResponse(std::string_view piece, std::string_view callbackName) {
  const std::string text = FromLocaleCharset(piece);
  std::string encoded = bridge::EncodeCallbackData(text);
  if (IsDebugOutputOn()) {
    OutputDebugFmt("OnReadProcessResponse response : %s", text);
    OutputDebugFmt("OnReadProcessResponse callback code : %s",
                   std::string(callbackName) + "(\"" + encoded + "\");");
  }
  return encoded;
}

// The nesting of "StartRun" and "StartRunEx" per page: a callback that calls
// again holds one more wait of the host on its stack.
process::NestingDepth& NestedRuns() {
  static process::NestingDepth depth;
  return depth;
}

// Traces the refusal of a call nested too deep.
void RefuseNesting(const char* operation) {
  OutputDebugErrorFmt("%s,Exception:calls nested deeper than %d levels in one page", operation,
                      process::kMaxNestedRuns);
}

Value StartRun(CallContext& ctx) {
  const process::NestingDepth::Level level = NestedRuns().Enter(ctx.PageId());
  if (!level) {
    RefuseNesting("StartRun");
    return Value::Null();
  }
  try {
    TProcessCallbackContext context;
    const std::string command = ctx.ParamString(1);
    const std::string workDir = OptionalString(ctx, 2);
    const bool show = OptionalBool(ctx, 3, true);
    context.ResponseCallback = OptionalString(ctx, 4);
    context.InputParams = OptionalString(ctx, 5);
    OutputDebugFmt("StartRun > Window ；0x%x", ctx.CallerWindow());
    OutputDebugFmt("StartRun > Command ；%s", command);
    OutputDebugFmt("StartRun > WorkDir ；%s", workDir);
    OutputDebugFmt("StartRun > Show    ；%s", ShowText(show));
    OutputDebugFmt("StartRun > LCBFunc ；%s", context.ResponseCallback);
    OutputDebugFmt("StartRun > InputParams ；%s", context.InputParams);

    process::RunHandlers handlers;
    handlers.waitReady = WaitServingTheLoop;
    handlers.onStart = [&](pid_t pid) { return OnProcessStart(context, pid); };
    handlers.onOutput = [&](std::string_view piece) {
      try {
        const std::string encoded = EncodeResponse(piece, context.ResponseCallback);
        // Runs in the waiting page before the runner reads on.
        ctx.RunScriptInCaller(context.ResponseCallback + "(\"" + encoded + "\");");
      } catch (const std::exception& e) {
        OutputDebugErrorEx("OnReadProcessResponse", e);
      }
    };
    int exitCode = 0;
    process::ReadChildProcessOutput(command, workDir, handlers, exitCode);
    OutputDebugLine("StartRun over.");
    return Value::Int(exitCode);
  } catch (const std::exception& e) {
    OutputDebugErrorEx("StartRun", e);
  }
  return Value::Int(-1);
}

void RunAsyncJob(const TProcessCallbackContext& context, const std::string& command,
                 const std::string& workDir) {
  try {
    auto budget = std::make_shared<process::CallbackBudget>(kWaitingCallbacksPerRun);
    process::RunHandlers handlers;
    handlers.onStart = [&](pid_t pid) { return OnProcessStart(context, pid); };
    handlers.onOutput = [&](std::string_view piece) {
      try {
        std::string encoded = EncodeResponse(piece, context.ResponseCallback);
        // While every place is taken this waits, and the child waits in
        // its write on the full pipe.
        budget->Acquire();
        PostScriptCallback(context.Window, 1, context.ResponseCallback, std::move(encoded),
                           [budget] { budget->Release(); });
      } catch (const std::exception& e) {
        OutputDebugErrorEx("OnReadProcessResponse", e);
      }
    };
    int exitCode = 0;
    process::ReadChildProcessOutput(command, workDir, handlers, exitCode);
    OutputDebugFmt("AsyncStartRun over : %d", exitCode);
  } catch (const std::exception& e) {
    OutputDebugErrorEx("AsyncStartRun", e);
  }
}

// The threads that start and read "AsyncStartRun"'s programs: 64 at once, as
// each holds its child's pipes while the child runs; a run beyond that starts
// when one of them has ended. Never destroyed: a reader still running when the
// program ends must not hold its exit.
system::WorkerPool& ProgramReaders() {
  static auto* pool = new system::WorkerPool(64);
  return *pool;
}

Value AsyncStartRun(CallContext& ctx) {
  TProcessCallbackContext context;
  context.Window = ctx.CallerWindow();
  std::string command = ctx.ParamString(1);
  std::string workDir = OptionalString(ctx, 2);
  const bool show = OptionalBool(ctx, 3, true);
  context.StartCallback = OptionalString(ctx, 4);
  context.ResponseCallback = OptionalString(ctx, 5);
  context.InputParams = OptionalString(ctx, 6);
  OutputDebugFmt("AsyncStartRun > Window ；0x%x", context.Window);
  OutputDebugFmt("AsyncStartRun > Command ；%s", command);
  OutputDebugFmt("AsyncStartRun > WorkDir ；%s", workDir);
  OutputDebugFmt("AsyncStartRun > Show    ；%s", ShowText(show));
  OutputDebugFmt("AsyncStartRun > LCBOnstartFunc ；%s", context.StartCallback);
  OutputDebugFmt("AsyncStartRun > LCBOnResponseFunc ；%s", context.ResponseCallback);
  OutputDebugFmt("AsyncStartRun > InputParams ；%s", context.InputParams);
  // The job owns copies of everything.
  ProgramReaders().Submit(
      [context = std::move(context), command = std::move(command), workDir = std::move(workDir)] {
        RunAsyncJob(context, command, workDir);
      });
  if (const size_t waiting = ProgramReaders().Waiting(); waiting > 0)
    OutputDebugFmt("AsyncStartRun > waits for a reader: %d runs before it",
                   static_cast<int>(waiting) - 1);
  return Value::Null();
}

Value StartRunEx(CallContext& ctx) {
  const process::NestingDepth::Level level = NestedRuns().Enter(ctx.PageId());
  if (!level) {
    RefuseNesting("StartRunEx");
    return Value::Null();
  }
  try {
    const std::string program = ctx.ParamString(1);
    OptionalString(ctx, 2);      // the working folder is read and not used
    OptionalBool(ctx, 3, true);  // read; a console program has no window to show
    const std::string lineCallback = OptionalString(ctx, 4);
    const std::string params = OptionalString(ctx, 5);
    std::vector<std::string> entries;
    if (!params.empty()) entries = process::BuildParameterEntries(params);
    std::string listed;
    for (const std::string& entry : entries) listed += "\n" + entry;
    OutputDebugLine("Running command " + program + " with arguments: " + listed);

    std::vector<std::string> argv{ToLocaleCharset(program)};
    for (const std::string& entry : entries) argv.push_back(ToLocaleCharset(entry));
    process::BlockLineSplitter splitter;
    std::vector<std::string> lines;
    const int status = process::RunReadingBlocks(
        argv,
        [&](std::string_view block) {
          lines.clear();
          splitter.Feed(block, lines);
          for (const std::string& line : lines)
            bridge::ExecCallback(ctx, lineCallback, FromLocaleCharset(line));
        },
        WaitServingTheLoop);
    if (auto rest = splitter.Finish())
      bridge::ExecCallback(ctx, lineCallback, FromLocaleCharset(*rest));
    if (status != 0)
      OutputDebugError("Command " + program + " failed with exit code: " + std::to_string(status));
    return Value::Int(status == 0 ? 1 : 0);
  } catch (const std::exception& e) {
    OutputDebugErrorEx("StartRunEx", e);
  }
  return Value::Bool(false);
}

Value TerminateProcess(CallContext& ctx) {
  const int32_t id = ctx.ParamInt(1);
  switch (process::ClassifyTerminateId(id)) {
    case process::TerminateAction::NoValue:
      return Value::Undefined();
    case process::TerminateAction::Refuse:
      return Value::Bool(false);
    case process::TerminateAction::Kill:
      break;
  }
  return Value::Bool(::kill(static_cast<pid_t>(id), SIGKILL) == 0);
}

}  // namespace

void AddProcessOperations(bridge::Dispatcher& sys) {
  sys.Add("StartRunEx", StartRunEx);
  sys.Add("StartRun", StartRun);
  sys.Add("AsyncStartRun", AsyncStartRun);
  sys.Add("TerminateProcess", TerminateProcess);
}

}  // namespace orvex::ops
