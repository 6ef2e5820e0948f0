// May this frame use this member: the calling frame's own origin decides,
// never the page around it; a window opened by a narrowed frame is bound by
// that frame's rule.
#include "host/core/bridge/frame_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex::bridge {
namespace {

AccessRules Rules() {
  AccessRules rules;
  rules.SetTrustedOrigins({"http://127.0.0.1:8001", "http://127.0.0.1:8002"});
  rules.SetPermissions({{"http://127.0.0.1:8001", {"SYS.GetVersion"}},
                        {"file://", {"SYS.GetVersion", "IO.ReadFile"}}});
  return rules;
}

TEST(FrameAccess, TheCallingFrameIsJudgedByItsOwnOrigin) {
  constexpr const char* kPackage = "orvex://app/web/index.html";
  constexpr const char* kNarrow = "http://127.0.0.1:8001/embed.html";
  constexpr const char* kWide = "http://127.0.0.1:8002/page.html";
  constexpr const char* kRemote = "http://127.0.0.1:8003/page.html";
  const AccessRules rules = Rules();
  const std::vector<std::string> narrowBound{"http://127.0.0.1:8001"};
  // The page around the frame is named for the reader: it changes nothing.
  struct Case {
    const char* frame;
    bool mainFrame;
    const char* mainFrameUri;
    const std::vector<std::string>* bounds;
    const char* member;
    const char* operation;
    FrameAccess access;
  } cases[] = {
      // The package page itself, and a narrowed origin in an iframe of it.
      {kPackage, true, kPackage, nullptr, "SYS", "StartRun", FrameAccess::Granted},
      {kNarrow, false, kPackage, nullptr, "SYS", "GetVersion", FrameAccess::Granted},
      {kNarrow, false, kPackage, nullptr, "SYS", "StartRun", FrameAccess::NotGiven},
      {kNarrow, false, kPackage, nullptr, "IO", "WriteFile", FrameAccess::NotGiven},
      // Nested: a package frame inside the narrowed one keeps the package's
      // rights; the narrowed one inside it still has only its own.
      {kPackage, false, kNarrow, nullptr, "SYS", "StartRun", FrameAccess::Granted},
      {kNarrow, false, kWide, nullptr, "CHANNEL", "Broadcast", FrameAccess::NotGiven},
      // A listed origin without a rule, an unlisted one, and no address.
      {kWide, false, kPackage, nullptr, "SYS", "StartRun", FrameAccess::Granted},
      {kRemote, false, kPackage, nullptr, "SYS", "GetVersion", FrameAccess::Untrusted},
      {"", false, kPackage, nullptr, "SYS", "GetVersion", FrameAccess::Untrusted},
      {"about:blank", false, kPackage, nullptr, "SYS", "GetVersion", FrameAccess::Untrusted},
      // A narrowed main frame, and a remote page's frame of the package's
      // own origin (which WebKit would not load): each by its own origin.
      {kNarrow, true, kNarrow, nullptr, "SYS", "StartRun", FrameAccess::NotGiven},
      {kNarrow, true, kNarrow, nullptr, "SYS", "GetVersion", FrameAccess::Granted},
      {kPackage, false, kRemote, nullptr, "SYS", "StartRun", FrameAccess::Granted},
      // Other hosts of the package scheme are other origins, never trusted.
      {"orvex://localhost/web/index.html", true, "orvex://localhost/web/index.html", nullptr,
       "CallLocalScript", "", FrameAccess::Untrusted},
      {"orvex:///web/index.html", true, "orvex:///web/index.html", nullptr, "SYS", "StartRun",
       FrameAccess::Untrusted},
      {"orvex://APP/web/index.html", true, "orvex://APP/web/index.html", nullptr, "SYS", "StartRun",
       FrameAccess::Untrusted},
      // Local files answer to the rule named "file://".
      {"file:///tmp/a.html", true, "file:///tmp/a.html", nullptr, "IO", "ReadFile",
       FrameAccess::Granted},
      {"file:///tmp/a.html", true, "file:///tmp/a.html", nullptr, "IO", "WriteFile",
       FrameAccess::NotGiven},
      // A window opened by the narrowed frame: its package page is bound by
      // the opener's rule.
      {kPackage, true, kPackage, &narrowBound, "SYS", "GetVersion", FrameAccess::Granted},
      {kPackage, true, kPackage, &narrowBound, "SYS", "StartRun", FrameAccess::NotGiven},
  };
  for (const Case& c : cases) {
    FrameAccessQuery query;
    query.frameUri = c.frame;
    if (c.bounds) query.bounds = *c.bounds;
    query.member = c.member;
    query.operation = c.operation;
    EXPECT_EQ(rules.Decide(query), c.access)
        << c.frame << (c.mainFrame ? " (main) in " : " in ") << c.mainFrameUri << " " << c.member
        << "." << c.operation;
  }
}

TEST(FrameAccess, OpenedWindowsCarryTheirOpenersBounds) {
  const AccessRules rules = Rules();
  EXPECT_TRUE(rules.BoundsForOpened("orvex://app/web/index.html", {}).empty());
  EXPECT_TRUE(rules.BoundsForOpened("http://127.0.0.1:8002/x", {}).empty());
  const auto narrowed = rules.BoundsForOpened("http://127.0.0.1:8001/x", {});
  ASSERT_EQ(narrowed, std::vector<std::string>{"http://127.0.0.1:8001"});
  // Bounds are kept when the opened window opens again, once each.
  EXPECT_EQ(rules.BoundsForOpened("orvex://app/web/b.html", narrowed), narrowed);
  EXPECT_EQ(rules.BoundsForOpened("http://127.0.0.1:8001/y", narrowed), narrowed);
  EXPECT_EQ(rules.BoundsForOpened("file:///tmp/a.html", {}), std::vector<std::string>{"file://"});
}

}  // namespace
}  // namespace orvex::bridge
