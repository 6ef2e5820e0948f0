/*
 * Decides which members an origin's pages may reach. Set replaces the whole rule list, storing
 * each origin as PermissionOrigin gives it; Lists and Allows then compare origins exactly, so a
 * caller must pass an origin in that same form.
 */
#include "host/core/bridge/member_permissions.h"

#include "host/core/bridge/members.h"
#include "host/wire/trust.h"

namespace orvex::bridge {
namespace {

bool PatternAllows(std::string_view pattern, std::string_view member, std::string_view operation) {
  if (pattern == "*" || pattern == member) return true;
  const size_t dot = pattern.find('.');
  // For "SYS.OpenUrl" the dot is at 3: "SYS" must equal the member exactly, while "OpenUrl" is
  // matched without regard to ASCII case.
  if (dot == std::string_view::npos || pattern.substr(0, dot) != member) return false;
  const std::string_view op = pattern.substr(dot + 1);
  return op == "*" || NamesMatch(op, operation);
}

}  // namespace

std::string PermissionOrigin(std::string_view written) {
  if (IsFileUri(written)) return "file://";
  std::string origin = OriginOf(written);
  if (!origin.empty()) return origin;
  // Not an address with a host (a scheme alone, say): compared as written,
  // in lower case.
  origin.assign(written);
  for (char& c : origin)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return origin;
}

void MemberPermissions::Set(const OriginPermissionList& list) {
  rules_.clear();
  for (const auto& [origin, patterns] : list)
    rules_.push_back(Rule{PermissionOrigin(origin), patterns});
}

bool MemberPermissions::Lists(std::string_view origin) const {
  for (const Rule& rule : rules_)
    if (rule.origin == origin) return true;
  return false;
}

bool MemberPermissions::Allows(std::string_view origin, std::string_view member,
                               std::string_view operation) const {
  for (const Rule& rule : rules_) {
    if (rule.origin != origin) continue;
    for (const std::string& pattern : rule.patterns)
      if (PatternAllows(pattern, member, operation)) return true;
    // The first rule for an origin decides: a later one for the same origin is not consulted, and
    // an empty pattern list refuses every member.
    return false;
  }
  return true;
}

}  // namespace orvex::bridge
