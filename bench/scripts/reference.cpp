// The reference for local scripts: the same script evaluated in a fresh
// JavaScriptCore virtual machine and context inside this process, with
// nothing else around it; and, for the cost of a call after a time-out, what
// a call cost when each started its own helper process (start, one request,
// the answer, the end). Prints RESULT lines for bench/scripts/run.
#include <jsc/jsc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/core/script/local_script.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCallsPerRun = 50;
constexpr int kRuns = 7;
constexpr int kProcessStarts = 3;

double FreshContextCall() {
  const auto t0 = Clock::now();
  JSCVirtualMachine* vm = jsc_virtual_machine_new();
  JSCContext* ctx = jsc_context_new_with_virtual_machine(vm);
  JSCValue* ignored = jsc_context_evaluate(ctx, "var Result = 6*7", -1);
  JSCValue* value = jsc_context_evaluate(ctx, "Result", -1);
  const bool right = jsc_value_to_double(value) == 42;
  g_object_unref(value);
  g_object_unref(ignored);
  g_object_unref(ctx);
  g_object_unref(vm);
  if (!right) std::abort();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// One helper process for one call, as every call once started its own.
double ProcessPerCall(const std::string& helper) {
  const auto t0 = Clock::now();
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(helper.c_str(), helper.c_str(), nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  orvex::script::LocalScriptRequest request;
  request.script = "var Result = 6*7";
  const std::string frame = orvex::script::EncodeFrame(orvex::script::EncodeRequest(request));
  if (write(in[1], frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) std::abort();
  close(in[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(out[0]);
  waitpid(pid, nullptr, 0);
  bool tooLarge = false;
  const auto reply = orvex::script::TakeFrame(answer, 1 << 20, tooLarge);
  if (!reply || orvex::script::DecodeResult(reply->message)->number != 42) std::abort();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int, char** argv) {
  const std::string helper =
      (std::filesystem::path(argv[0]).parent_path() / "orvex-local-script").string();
  for (int i = 0; i < 10; ++i) FreshContextCall();
  for (int r = 0; r < kRuns; ++r) {
    double total = 0;
    for (int i = 0; i < kCallsPerRun; ++i) total += FreshContextCall();
    std::printf("RESULT reference-context-us %.1f\n", total / kCallsPerRun);
  }
  for (int r = 0; r < kProcessStarts; ++r)
    std::printf("RESULT process-per-call-ms %.2f\n", ProcessPerCall(helper));
  return 0;
}
