#include "host/core/bridge/frame_access.h"

namespace orvex::bridge {

FrameAccess AccessRules::Decide(const FrameAccessQuery& query) const {
  // The address is the one the document had when it got the bridge; a
  // document keeps its origin for life, and one that replaced it is
  // another document with its own address. (The window's own record of its
  // main frame cannot serve as a check: it may change before or after the
  // new document's first call.)
  if (!Trusts(query.frameUri)) return FrameAccess::Untrusted;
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

bool AccessRules::BoundsForPageOpen(std::string_view referer, std::span<const std::string> frames,
                                    bool framesKnown, std::span<const std::string> viewBounds,
                                    std::vector<std::string>& bounds) const {
  bounds.assign(viewBounds.begin(), viewBounds.end());
  if (!referer.empty()) {
    if (!Trusts(referer)) return false;
    bounds = BoundsForOpened(referer, viewBounds);
    return true;
  }
  if (!framesKnown) return false;
  for (const std::string& frame : frames) {
    if (frame.rfind("about:", 0) == 0) continue;
    if (!Trusts(frame)) return false;
    bounds = BoundsForOpened(frame, bounds);
  }
  return true;
}

}  // namespace orvex::bridge
