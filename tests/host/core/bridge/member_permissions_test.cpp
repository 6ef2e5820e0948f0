// Per-origin permissions: which member a page of a listed origin may reach.
#include "host/core/bridge/member_permissions.h"

#include <gtest/gtest.h>

namespace orvex::bridge {
namespace {

// Listing an origin turns its access into an allow list, while an unlisted origin keeps
// everything. Port 8080 is listed and 8081 is not, so the port is part of what identifies an
// origin.
TEST(BridgeMemberPermissions, ListedOriginsReachOnlyWhatTheyAreGiven) {
  MemberPermissions permissions;
  permissions.Set({{"https://Embed.Example.com:443", {"SYS.OpenUrl", "PROJECT", "IO.ReadFile"}},
                   {"http://127.0.0.1:8080", {"IO.*", "WindowState"}},
                   {"https://all.example.com", {"*"}},
                   {"https://nothing.example.com", {}}});
  struct Case {
    const char* origin;
    const char* member;
    const char* operation;
    bool allowed;
  } cases[] = {
      {"https://embed.example.com", "SYS", "OpenUrl", true},
      {"https://embed.example.com", "SYS", "openURL", true},  // as the dispatcher matches
      {"https://embed.example.com", "SYS", "OpenUrlX", false},
      {"https://embed.example.com", "SYS", "StartRun", false},
      {"https://embed.example.com", "PROJECT", "", true},
      {"https://embed.example.com", "project", "", false},  // script names are exact
      {"https://embed.example.com", "IO", "ReadFile", true},
      {"https://embed.example.com", "IO", "WriteFile", false},
      {"https://embed.example.com", "CallWinApi", "", false},
      {"https://embed.example.com", "OpenUrl", "", false},  // an operation is not a member
      {"http://127.0.0.1:8080", "IO", "DeleteFile", true},
      {"http://127.0.0.1:8080", "NET", "Download", false},
      {"http://127.0.0.1:8080", "WindowState", "", true},
      {"http://127.0.0.1:8081", "NET", "Download", true},  // not listed: everything
      {"orvex://app", "CallWinApi", "", true},
      {"https://all.example.com", "CallWinApi", "", true},
      {"https://nothing.example.com", "GetWindowHandle", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(permissions.Allows(c.origin, c.member, c.operation), c.allowed)
        << c.origin << " " << c.member << " " << c.operation;
}

// The package's own pages get no exemption: before Set the origin is unlisted and may do
// everything, afterwards it is held to its list.
TEST(BridgeMemberPermissions, ThePackageOriginIsRestrictedOnlyWhenListed) {
  MemberPermissions permissions;
  EXPECT_TRUE(
      permissions.Allows(PermissionOrigin("orvex://app/web/index.html"), "SYS", "StartRun"));
  permissions.Set({{"orvex://app", {"SYS.GetVersion"}}});
  EXPECT_FALSE(
      permissions.Allows(PermissionOrigin("orvex://app/web/index.html"), "SYS", "StartRun"));
  // PermissionOrigin drops the path and folds the host's case, so this address meets the same
  // rule. The operation name matches regardless of case too.
  EXPECT_TRUE(permissions.Allows(PermissionOrigin("orvex://APP/x"), "SYS", "getversion"));
}

}  // namespace
}  // namespace orvex::bridge
