#pragma once
// What each origin's pages may reach of the bridge, beyond the trust rule.
// preload.json lists, per origin, the members it may use:
//   "SYS.OpenUrl"   one operation of a dispatcher (operation names match as
//                   the dispatcher matches them, without regard to ASCII case)
//   "IO.*", "IO"    every operation of a dispatcher
//   "PROJECT"       a plain function or property, by its exact script name
//   "*"             everything
// An origin that is not listed (the package's own, unless it is) keeps every
// member.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex::bridge {

using OriginPermissionList = std::vector<std::pair<std::string, std::vector<std::string>>>;

class MemberPermissions {
 public:
  void Set(const OriginPermissionList& list);
  // `origin` as OriginOf gives it; `operation` is the dispatcher's first
  // argument as text (empty for other members).
  bool Allows(std::string_view origin, std::string_view member, std::string_view operation) const;
  // A rule names the origin (it is narrowed, or named with "*").
  bool Lists(std::string_view origin) const;

 private:
  struct Rule {
    std::string origin;
    std::vector<std::string> patterns;
  };
  std::vector<Rule> rules_;
};

// The origin a rule of preload.json names, and the name a page's address is
// looked up by: OriginOf, and "file://" for every local file (whose origin
// WebKit leaves opaque, so a rule could never name it otherwise).
std::string PermissionOrigin(std::string_view written);

}  // namespace orvex::bridge
