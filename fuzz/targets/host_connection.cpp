// The host's end of a bridge connection, fed a whole stream of frames over a
// socket pair as a web process (or any process of the user that found the
// socket) would send it: the hello, calls, page events and answers to
// scripts. Calls named "run" make the host run a script in the calling page
// while the call is open, so nested calls and waits are reached as well.
#include <fcntl.h>

#include <string>
#include <string_view>

#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/socket_pair.h"
#include "host/core/bridge/host_connection.h"

namespace {

using namespace orvex::bridge;

// The token the seeds' hello frames carry.
constexpr std::string_view kToken = "fuzz-token-0123456789abcdef";
constexpr int kMaxNesting = 4;

}  // namespace

ORVEX_FUZZ_TARGET("host_connection") {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  orvex::fuzz::InputSocket socket(stream);
  if (!socket.Valid()) return 0;
  const int fd = socket.Reader();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  int nesting = 0;
  HostConnection connection(fd, std::string(kToken),
                            [&](HostConnection& self, const CallRequest& request) -> Value {
                              ORVEX_FUZZ_CHECK(self.Authenticated());
                              ORVEX_FUZZ_CHECK(self.InCall(request.page));
                              if (request.name == "run" && nesting < kMaxNesting) {
                                ++nesting;
                                std::string script = "script";
                                if (!request.args.empty()) script.assign(request.args[0].text);
                                self.RunScript(request.page, script);
                                --nesting;
                              }
                              if (request.args.empty()) return Value::Null();
                              const ValueView& first = request.args[0];
                              switch (first.kind) {
                                case ValueKind::String:
                                  return Value::String(std::string(first.text));
                                case ValueKind::Number:
                                  return Value::Number(first.number);
                                case ValueKind::Boolean:
                                  return Value::Bool(first.boolean);
                                default:
                                  return Value::Undefined();
                              }
                            });
  // Every pass reads or ends the connection, so the input bounds the loop;
  // the cap guards against one that stops doing either.
  for (size_t pass = 0; pass <= size + 1; ++pass) {
    if (!connection.OnReadable()) break;
    socket.DrainAnswers();
    // Scripts for idle pages are sent without waiting.
    connection.RunScript(1, "idle()");
  }
  if (!connection.Authenticated()) ORVEX_FUZZ_CHECK(connection.CallsAnswered() == 0);
  return 0;
}
