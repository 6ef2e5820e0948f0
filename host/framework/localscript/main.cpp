// orvex-local-script: evaluates one local script for the host. It reads one
// request on standard input, runs the script and then the expression in a
// fresh JavaScriptCore virtual machine, and writes the classified value on
// standard output. The host starts one per call and kills it when the time
// limit passes, so nothing a script does can hang or break the host.
#include <fcntl.h>
#include <jsc/jsc.h>
#include <unistd.h>

#include <cerrno>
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

ScriptResult Evaluate(const LocalScriptRequest& request) {
  ScriptResult result;
  if (!IsScriptLanguage(request.language)) {
    result.kind = ScriptResult::Kind::Error;
    result.text = "unknown script language: " + request.language;
    return result;
  }
  GObjectPtr<JSCVirtualMachine> vm(jsc_virtual_machine_new());
  GObjectPtr<JSCContext> ctx(jsc_context_new_with_virtual_machine(vm.get()));
  // Taken before the page's script runs, so nothing it redefines can change
  // how the value is classified. The GLib API has no test for BigInt.
  GObjectPtr<JSCValue> typeOf(
      jsc_context_evaluate(ctx.get(), "(function (v) { return typeof v; })", -1));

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

bool ReadAll(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
  }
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

  std::string input;
  if (!ReadAll(STDIN_FILENO, input)) return 2;
  const std::optional<LocalScriptRequest> request = DecodeRequest(input);
  if (!request) return 2;
  ScriptResult result;
  try {
    result = Evaluate(*request);
  } catch (const std::exception& e) {
    result.kind = ScriptResult::Kind::Error;
    result.text = e.what();
  }
  const bool sent = WriteAll(answerFd, EncodeResult(result));
  // The engine's threads and heap need no orderly end once the answer is out.
  _exit(sent ? 0 : 1);
}
