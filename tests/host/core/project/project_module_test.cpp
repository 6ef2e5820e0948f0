// Registration by class name, the process-wide module and NotifyHost.
#include <gtest/gtest.h>

#include "host/core/project/orvex_module.h"
#include "host/core/project/project_module.h"
#include "tests/host/core/log/log_test_support.h"

namespace orvex {
namespace {

using testing::CapturedDebug;
using testing::RunInChild;
using testing::ScopedEnv;

// Can be created but refuses to start. Registered under the name "TOrvexModule", it takes the
// place of the real module, so GetProjectModule gets past creation and fails at Start.
class RefusingModule : public TOrvexModule {
 public:
  bool Start(std::string_view) override { return false; }
};

// Start and ShutDown are left to TProjectModule, so the flag test below runs the base versions.
// The fixed texts mark an instance as coming from this class.
class BaseStartModule : public TProjectModule {
 public:
  std::string GetAppPackageKey() const override { return "secret"; }
  std::string Execute(std::string_view, std::string_view) override { return "base"; }
  void ProcessChannelData(std::string_view) override {}
};

TEST(ProjectModuleRegistry, CreatesRegisteredClassesByNameInAnyCase) {
  RegisterOrvexModule();
  RegisterProjectModuleClass<BaseStartModule>("TBaseStartModule");
  // The returned pointer is a temporary that lives to the end of the full expression, long enough
  // for the cast. The cast also proves the type, which a bare null check would not.
  EXPECT_NE(dynamic_cast<TOrvexModule*>(TProjectModule::CreateInstance("TOrvexModule").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<TOrvexModule*>(TProjectModule::CreateInstance("torvexmodule").get()),
            nullptr);
  EXPECT_EQ(TProjectModule::CreateInstance("TBaseStartModule")->GetAppPackageKey(), "secret");
  EXPECT_EQ(TProjectModule::CreateInstance("TNoSuchModule"), nullptr);
  // An empty name is answered like an unknown one, with null and no exception.
  EXPECT_EQ(TProjectModule::CreateInstance(""), nullptr);
  // Two creations are two instances.
  EXPECT_NE(TProjectModule::CreateInstance("TOrvexModule"),
            TProjectModule::CreateInstance("TOrvexModule"));
  // The class was registered as "TBaseStartModule"; removing it in capitals shows that removal
  // ignores case just as lookup does.
  UnregisterProjectModuleClass("TBASESTARTMODULE");
  EXPECT_EQ(TProjectModule::CreateInstance("TBaseStartModule"), nullptr);
  // The registration is not tied to an object in this test, so it is taken back by hand for tests
  // that run later in this process.
  UnregisterProjectModuleClass("TOrvexModule");
}

TEST(ProjectModuleRegistry, BaseStartAndShutDownSetTheStoppedFlag) {
  BaseStartModule module;
  EXPECT_FALSE(module.Stopped());
  module.ShutDown();
  EXPECT_TRUE(module.Stopped());
  // Start clears the flag that ShutDown set, so a stopped module can be started again. The base
  // version accepts an empty argument.
  EXPECT_TRUE(module.Start(""));
  EXPECT_FALSE(module.Stopped());
  // Zero means no window has been set; NotifyHost refuses to send in that state.
  EXPECT_EQ(module.MainViewWindow(), 0u);
}

// The module is process-wide, so each scenario runs in a process of its own.
TEST(GetProjectModule, ScenariosInFreshProcesses) {
  struct Case {
    // Names the scenario when a check fails, since the loop runs them all through the same lines.
    const char* label;
    std::function<void()> registerClasses;
    std::string expected;
  };
  // The first case removes the class explicitly instead of counting on an empty registry. The
  // third expects no trace text at all after the answer.
  const Case cases[] = {
      {"nothing registered", [] { UnregisterProjectModuleClass("TOrvexModule"); },
       "none\nError!Can not create ProjectModule.\n"},
      {"start refused", [] { RegisterProjectModuleClass<RefusingModule>("TOrvexModule"); },
       "none\nError!__ProjectModule.Start FAILED!\n"},
      {"registered", [] { RegisterOrvexModule(); }, "same TOrvexModule\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunInChild([&c] {
      ScopedEnv debug("isDebug", "1");
      // Capturing has to begin before the first GetProjectModule call, because that call's trace
      // becomes part of the answer.
      CapturedDebug captured;
      c.registerClasses();
      // Two calls tell a kept module from a new one per call: success must give the same pointer
      // twice, failure must give null twice.
      TProjectModule* first = GetProjectModule();
      TProjectModule* second = GetProjectModule();
      std::string answer;
      if (first == nullptr) {
        answer = second == nullptr ? "none\n" : "second call differs\n";
      } else {
        answer = std::string(first == second ? "same" : "different") +
                 (dynamic_cast<TOrvexModule*>(first) ? " TOrvexModule\n" : " other\n");
      }
      const auto pieces = captured.pieces();
      // Each failing call traces once; only the first call's line is compared.
      if (!pieces.empty()) {
        // The text before "Error!" is cut off so that the rest can be compared exactly. A first
        // piece without that word would make substr throw, so a trace on the successful path would
        // not pass unnoticed.
        answer += pieces[0].substr(pieces[0].find("Error!")) + "\n";
      }
      return answer;
    });
    EXPECT_EQ(result.exitCode, 0) << c.label;
    EXPECT_EQ(result.output, c.expected) << c.label;
  }
}

TEST(GetProjectModule, ARefusedStartIsRetriedOnTheNextCall) {
  const auto result = RunInChild([] {
    RegisterProjectModuleClass<RefusingModule>("TOrvexModule");
    const bool refused = GetProjectModule() == nullptr;
    // Registering under the same name replaces the refusing class. If GetProjectModule remembered
    // the first failure, the second call would still give null and the child would answer "kept".
    RegisterOrvexModule();
    TProjectModule* module = GetProjectModule();
    return std::string(refused && module != nullptr && !module->Stopped() ? "retried" : "kept");
  });
  EXPECT_EQ(result.output, "retried");
}

// One call of the sender. The bytes are held as a string because the sender receives a view, which
// need not outlive the call.
struct SentMessage {
  unsigned long window;
  uint32_t tag;
  std::string bytes;
};

class NotifyHostTest : public ::testing::Test {
 protected:
  // The sender is set through a free function and captures this fixture, so it must be removed
  // before the members it writes to are destroyed. A destructor body runs ahead of member
  // destruction, which gives that order.
  ~NotifyHostTest() override { SetCopyDataSender(nullptr); }
  ScopedEnv debug{"isDebug", "1"};
  CapturedDebug captured;
  TOrvexModule module;
  std::vector<SentMessage> sent;
};

TEST_F(NotifyHostTest, WithoutMainViewWindowNothingIsSent) {
  SetCopyDataSender([this](unsigned long w, uint32_t tag, std::string_view bytes) {
    sent.push_back({w, tag, std::string(bytes)});
    return CopyDataSendResult::Sent;
  });
  // A working sender is installed, so the failure can come from nothing but the unset window, and
  // the empty list proves it was refused before sending.
  EXPECT_FALSE(module.NotifyHost(2, "data"));
  EXPECT_TRUE(sent.empty());
  ASSERT_EQ(captured.pieces().size(), 1u);
  EXPECT_TRUE(captured.pieces()[0].ends_with(" Error!NotifyHost Invalid HostWnd."));
}

TEST_F(NotifyHostTest, SendsTagAndBytesToTheMainViewWindow) {
  SetCopyDataSender([this](unsigned long w, uint32_t tag, std::string_view bytes) {
    sent.push_back({w, tag, std::string(bytes)});
    return CopyDataSendResult::Sent;
  });
  module.SetMainViewWindow(0x4c00003);
  EXPECT_TRUE(module.NotifyHost(2, "{\"WindowActive\":true}"));
  // An empty text is still a message: it is sent with its own tag and not skipped.
  EXPECT_TRUE(module.NotifyHost(1280, ""));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].window, 0x4c00003u);
  EXPECT_EQ(sent[0].tag, 2u);
  EXPECT_EQ(sent[0].bytes, "{\"WindowActive\":true}");
  EXPECT_EQ(sent[1].tag, 1280u);
  EXPECT_EQ(sent[1].bytes, "");
  EXPECT_TRUE(captured.pieces().empty());
}

TEST_F(NotifyHostTest, ARefusedOrMissingTransportIsAFailure) {
  module.SetMainViewWindow(0x4c00003);
  SetCopyDataSender(
      [](unsigned long, uint32_t, std::string_view) { return CopyDataSendResult::AccessDenied; });
  EXPECT_FALSE(module.NotifyHost(2, "x"));
  // The return type is written out because a lambda that just throws would be deduced as returning
  // void.
  SetCopyDataSender([](unsigned long, uint32_t, std::string_view) -> CopyDataSendResult {
    throw std::runtime_error("display gone");
  });
  // The exception stays inside NotifyHost and becomes false, with its text placed in the trace.
  EXPECT_FALSE(module.NotifyHost(2, "x"));
  SetCopyDataSender(nullptr);
  EXPECT_FALSE(module.NotifyHost(2, "x"));

  // The capture runs across all three calls, so the pieces stand in call order: the refusal, the
  // exception, then the absent sender.
  const auto pieces = captured.pieces();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_TRUE(pieces[0].ends_with(" Error!NotifyHost failed : [ERROR_ACCESS_DENIED]")) << pieces[0];
  EXPECT_TRUE(pieces[1].ends_with(" Error!NotifyHost failed,Exception:display gone")) << pieces[1];
  EXPECT_TRUE(pieces[2].ends_with(" Error!NotifyHost failed : no copy-data transport."))
      << pieces[2];
}

}  // namespace
}  // namespace orvex
