#include "host/core/bridge/frame_access.h"

namespace orvex::bridge {

FrameAccess AccessRules::Decide(const FrameAccessQuery& query) const {
  if (!Trusts(query.frameUri)) return FrameAccess::Untrusted;
  // The window's own record of its main frame is the host's, not the web
  // process's: a document that claims to be the main frame while the
  // window shows another origin has been replaced (or is lying).
  if (query.mainFrame && PermissionOrigin(query.frameUri) != PermissionOrigin(query.mainFrameUri))
    return FrameAccess::Untrusted;
  return Gives(query.frameUri, query.bounds, query.member, query.operation) ? FrameAccess::Granted
                                                                            : FrameAccess::NotGiven;
}

bool AccessRules::Gives(std::string_view frameUri, std::span<const std::string> bounds,
                        std::string_view member, std::string_view operation) const {
  if (!permissions_.Allows(PermissionOrigin(frameUri), member, operation)) return false;
  for (const std::string& bound : bounds)
    if (!permissions_.Allows(bound, member, operation)) return false;
  return true;
}

std::vector<std::string> AccessRules::BoundsForOpened(
    std::string_view openerUri, std::span<const std::string> openerBounds) const {
  std::vector<std::string> bounds(openerBounds.begin(), openerBounds.end());
  std::string origin = PermissionOrigin(openerUri);
  if (!permissions_.Lists(origin)) return bounds;
  for (const std::string& b : bounds)
    if (b == origin) return bounds;
  bounds.push_back(std::move(origin));
  return bounds;
}

}  // namespace orvex::bridge
