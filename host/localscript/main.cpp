// orvex-local-script: evaluates local scripts for the host. The host keeps
// one running, ready for the next call. For each request frame on standard
// input it runs the script and then the expression in a fresh JavaScriptCore
// virtual machine and context (nothing survives from one call to the next;
// each is made once the call before has been answered, and serves one call),
// and writes the classified value as an answer frame on standard output. The
// host kills it when a script passes the time or memory limit, so nothing a
// script does can hang or break the host; it ends by itself when the host
// closes its input, and retires after an answer once its memory has grown.
#include <fcntl.h>
#include <jsc/jsc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/core/script/local_script.h"
#include "host/framework/glib_holders.h"

namespace orvex::script {
namespace {

struct GBytesHolder {
  explicit GBytesHolder(GBytes* b) : bytes(b) {}
  ~GBytesHolder() {
    if (bytes) g_bytes_unref(bytes);
  }
  GBytesHolder(const GBytesHolder&) = delete;
  GBytesHolder& operator=(const GBytesHolder&) = delete;
  GBytes* bytes;
};

// The value's ToString, whole (a NUL inside a string is kept); empty when
// the conversion throws (a symbol, an object whose toString throws).
std::string TextOf(JSCContext* ctx, JSCValue* value) {
  GBytesHolder bytes(jsc_value_to_string_as_bytes(value));
  if (jsc_context_get_exception(ctx) != nullptr) {
    jsc_context_clear_exception(ctx);
    return "";
  }
  if (bytes.bytes == nullptr) return "";
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.bytes, &size));
  return std::string(data ? data : "", size);
}

// The pending exception as the result, when there is one.
bool TakeException(JSCContext* ctx, ScriptResult& result) {
  JSCException* exception = jsc_context_get_exception(ctx);
  if (exception == nullptr) return false;
  GCharPtr message(jsc_exception_to_string(exception));
  result.kind = ScriptResult::Kind::Error;
  result.text = message ? message.get() : "script error";
  jsc_context_clear_exception(ctx);
  return true;
}

// A virtual machine and context for one call, made before the call comes:
// making them is most of what a call would otherwise cost, and doing it
// while the helper waits keeps it off the page's time.
struct FreshContext {
  GObjectPtr<JSCVirtualMachine> vm;
  GObjectPtr<JSCContext> ctx;
  GObjectPtr<JSCValue> typeOf;
};

FreshContext MakeFreshContext() {
  FreshContext fresh;
  fresh.vm.reset(jsc_virtual_machine_new());
  fresh.ctx.reset(jsc_context_new_with_virtual_machine(fresh.vm.get()));
  // Taken before the page's script runs, so nothing it redefines can change
  // how the value is classified. The GLib API has no test for BigInt.
  fresh.typeOf.reset(
      jsc_context_evaluate(fresh.ctx.get(), "(function (v) { return typeof v; })", -1));
  return fresh;
}

ScriptResult Evaluate(FreshContext& fresh, const LocalScriptRequest& request) {
  ScriptResult result;
  if (!IsScriptLanguage(request.language)) {
    result.kind = ScriptResult::Kind::Error;
    result.text = "unknown script language: " + request.language;
    return result;
  }
  GObjectPtr<JSCContext>& ctx = fresh.ctx;
  GObjectPtr<JSCValue>& typeOf = fresh.typeOf;

  GObjectPtr<JSCValue> ignored(jsc_context_evaluate(ctx.get(), request.script.data(),
                                                    static_cast<gssize>(request.script.size())));
  if (TakeException(ctx.get(), result)) return result;
  GObjectPtr<JSCValue> value(jsc_context_evaluate(ctx.get(), request.expression.data(),
                                                  static_cast<gssize>(request.expression.size())));
  if (TakeException(ctx.get(), result)) return result;

  JSCValue* v = value.get();
  if (jsc_value_is_undefined(v)) {
    result.kind = ScriptResult::Kind::Undefined;
  } else if (jsc_value_is_null(v)) {
    result.kind = ScriptResult::Kind::Null;
  } else if (jsc_value_is_number(v)) {
    result.kind = ScriptResult::Kind::Number;
    result.number = jsc_value_to_double(v);
  } else if (jsc_value_is_string(v)) {
    result.kind = ScriptResult::Kind::String;
    result.text = TextOf(ctx.get(), v);
  } else if (jsc_value_is_boolean(v)) {
    result.kind = ScriptResult::Kind::Boolean;
    result.boolean = jsc_value_to_boolean(v) != FALSE;
  } else {
    GObjectPtr<JSCValue> type(
        jsc_value_function_call(typeOf.get(), JSC_TYPE_VALUE, v, G_TYPE_NONE));
    GCharPtr name(type ? jsc_value_to_string(type.get()) : nullptr);
    const bool bigint = name && std::string(name.get()) == "bigint";
    result.kind = bigint ? ScriptResult::Kind::BigInt : ScriptResult::Kind::Other;
    result.text = TextOf(ctx.get(), v);
  }
  return result;
}

// Reads until one whole request frame is in `buffer`; none at the end of
// input or on a broken frame.
std::optional<Frame> ReadRequest(int fd, std::string& buffer) {
  char chunk[65536];
  for (;;) {
    bool tooLarge = false;
    // A request is as large as the page's script; the bridge's own frame
    // limit bounds it.
    if (auto frame = TakeFrame(buffer, UINT32_MAX, tooLarge)) return frame;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// The resident set in bytes, from /proc/self/statm; 0 when unreadable.
std::uint64_t ResidentBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "re");
  if (file == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(file, "%llu %llu", &size, &resident);
  std::fclose(file);
  return read == 2 ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// The engine keeps some of a large script's heap after its virtual machine
// is gone; past this the helper hands its place to a fresh one.
constexpr std::uint64_t kRetireResidentBytes = std::uint64_t{160} << 20;

// Up to this size an answer goes out before its call's engine is torn down.
constexpr size_t kEngineKeptForAnswersUpTo = size_t{1} << 20;

// A helper the kernel must choose first when memory runs out, before the
// host or any other program of the desktop.
void VolunteerForTheOomKiller() {
  const int fd = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t ignored = write(fd, "1000", 4);
  (void)ignored;
  close(fd);
}

// Starts the engine's process-wide parts (threads, heaps, the JIT) before the
// first request, so a call pays only for its own virtual machine.
void WarmUpEngine() {
  LocalScriptRequest warmUp;
  warmUp.script = "var Result = 0";
  FreshContext context = MakeFreshContext();
  (void)Evaluate(context, warmUp);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace
}  // namespace orvex::script

int main() {
  using namespace orvex::script;
  // The answer gets standard output to itself: whatever the engine might
  // print goes nowhere instead of into the answer.
  const int answerFd = dup(STDOUT_FILENO);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (answerFd < 0 || devNull < 0) return 3;
  dup2(devNull, STDOUT_FILENO);
  dup2(devNull, STDERR_FILENO);
  VolunteerForTheOomKiller();
  WarmUpEngine();

  std::string input;
  FreshContext next = MakeFreshContext();
  for (;;) {
    const std::optional<Frame> frame = ReadRequest(STDIN_FILENO, input);
    // The engine's threads and heap need no orderly end: the host has gone
    // or closed the pipe.
    if (!frame) _exit(0);
    const std::optional<LocalScriptRequest> request = DecodeRequest(frame->message);
    if (!request) _exit(2);
    FreshContext current = std::move(next);
    ScriptResult result;
    try {
      result = Evaluate(current, *request);
    } catch (const std::exception& e) {
      result.kind = ScriptResult::Kind::Error;
      result.text = e.what();
    }
    // A large answer's engine goes first: its heap, the answer's text and
    // the encoded answer together would count three times against the
    // memory limit.
    if (result.text.size() > kEngineKeptForAnswersUpTo) current = FreshContext{};
    std::string answer = EncodeResult(result);
    if (answer.size() > kMaxScriptAnswerBytes) {
      ScriptResult tooLarge;
      tooLarge.kind = ScriptResult::Kind::Error;
      tooLarge.text =
          "the script's answer is larger than " + std::to_string(kMaxScriptAnswerBytes) + " bytes";
      answer = EncodeResult(tooLarge);
    }
    const bool retiring = ResidentBytes() > kRetireResidentBytes;
    if (!WriteAll(answerFd, EncodeFrame(answer, retiring ? kRetiring : 0))) _exit(1);
    if (retiring) _exit(0);
    // The call's engine goes once the page has its answer, and the next
    // call's is made while the helper waits for it.
    current = FreshContext{};
    next = MakeFreshContext();
  }
}
