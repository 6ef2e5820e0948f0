// The bridge server on its real socket with a real client connection: a page
// the host does not trust is refused, and each member answers a refused page
// as it documents (PROJECT with the empty text, everything else with null).
#include "host/framework/bridge/bridge_server.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "host/core/bridge/members.h"
#include "host/wire/client_connection.h"

namespace orvex {
namespace {

using bridge::Value;

// Calls `name` as page 1, from a main frame showing `frameUri`, from another
// thread while the main loop serves the server; answers the reply as
// "kind:text".
std::string CallFromClient(const std::string& name, const char* frameUri) {
  BridgeServer& server = BridgeServer::Instance();
  std::promise<std::string> answered;
  std::future<std::string> answer = answered.get_future();
  std::thread client([&] {
    bridge::ClientConnection connection(bridge::ClientConnection::ConnectUnix(server.SocketPath()),
                                        [](uint64_t, uint64_t, std::string_view) {});
    std::string text = "no answer";
    if (connection.SendHello(server.Token()) &&
        connection.SendPageEvent(bridge::FrameType::PageAttached, 1)) {
      const bridge::CallerFrameView frame{1, true, frameUri};
      auto call = connection.BeginCall(1, bridge::CallKind::Function, name, 0, frame);
      bridge::ValueView reply;
      if (connection.FinishCall(call, reply))
        text = std::to_string(static_cast<int>(reply.kind)) + ":" + std::string(reply.text);
    }
    answered.set_value(text);
  });
  while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    g_main_context_iteration(nullptr, FALSE);
  client.join();
  return answer.get();
}

class BridgeServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto& members = bridge::BridgeMembers::Instance();
    members.Clear();
    members.DefineFunction("Echo", 0, [](bridge::CallContext&) { return Value::String("ran"); });
    members.DefineFunction(
        "PROJECT", 3, [](bridge::CallContext&) { return Value::String("ran"); }, Value::String(""));
    std::string error;
    ASSERT_TRUE(BridgeServer::Instance().Start(&error)) << error;
  }
  static void TearDownTestSuite() {
    BridgeServer::Instance().Stop();
    bridge::BridgeMembers::Instance().Clear();
  }
  void Serve(const char* mainFrameUri) {
    BridgeServer::Instance().SetPageLookup([mainFrameUri](uint64_t, BridgeServer::CallerPage& out) {
      out.window = 7;
      out.mainFrameUri = mainFrameUri;
      return true;
    });
  }
};

std::string Kind(bridge::ValueKind kind, const char* text = "") {
  return std::to_string(static_cast<int>(kind)) + ":" + text;
}

TEST_F(BridgeServerTest, TrustedPagesReachTheMembersAndOthersGetTheRefusedAnswer) {
  struct RefusalCase {
    const char* uri;
    const char* member;
    std::string answer;
  };
  const RefusalCase cases[] = {
      {"orvex://app/web/index.html", "Echo", Kind(bridge::ValueKind::String, "ran")},
      {"orvex://app/web/index.html", "PROJECT", Kind(bridge::ValueKind::String, "ran")},
      {"http://127.0.0.1:9/index.html", "Echo", Kind(bridge::ValueKind::Null)},
      {"http://127.0.0.1:9/index.html", "PROJECT", Kind(bridge::ValueKind::String)},
      {"http://127.0.0.1:9/index.html", "Unknown", Kind(bridge::ValueKind::Null)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri) + " " + c.member);
    Serve(c.uri);
    EXPECT_EQ(CallFromClient(c.member, c.uri), c.answer);
  }
}

TEST_F(BridgeServerTest, TheCallingFrameIsJudgedNotThePage) {
  Serve("orvex://app/web/index.html");
  // A remote frame naming the page: no bridge, whatever the page is.
  EXPECT_EQ(CallFromClient("Echo", "http://127.0.0.1:9/x.html"), Kind(bridge::ValueKind::Null));
  // A package frame in a page the host sees as remote: judged by its own.
  Serve("http://127.0.0.1:9/x.html");
  EXPECT_EQ(CallFromClient("Echo", "orvex://app/web/index.html"),
            Kind(bridge::ValueKind::String, "ran"));
}

}  // namespace
}  // namespace orvex
