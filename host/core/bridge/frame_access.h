#pragma once
// May this frame use this member? Every call names the document that made
// it; trust and the permissions of preload.json are judged by that
// document's own origin, never by the page around it. A window opened by a
// narrowed frame carries that frame's origin as a bound: its pages get no
// more than the opener had.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/bridge/member_permissions.h"
#include "host/wire/trust.h"

namespace orvex::bridge {

struct FrameAccessQuery {
  std::string_view frameUri;            // the calling document's address
  std::span<const std::string> bounds;  // origins whose rules also bound the window
  std::string_view member;
  std::string_view operation;  // a dispatcher's first argument as text, else empty
};

enum class FrameAccess {
  Granted,
  Untrusted,  // the frame gets no bridge at all
  NotGiven,   // trusted, but this member was not given to its origin
};

class AccessRules {
 public:
  void SetTrustedOrigins(std::vector<std::string> origins) { trust_.origins = std::move(origins); }
  void SetPermissions(const OriginPermissionList& list) { permissions_.Set(list); }
  const TrustPolicy& Trust() const { return trust_; }
  bool Trusts(std::string_view uri) const { return IsTrustedUri(uri, trust_); }

  FrameAccess Decide(const FrameAccessQuery& query) const;

  // What a window opened by a frame showing `openerUri`, in a window bound
  // by `openerBounds`, is bound by: the opener's bounds and, when a rule
  // narrows the opener's origin, that origin.
  std::vector<std::string> BoundsForOpened(std::string_view openerUri,
                                           std::span<const std::string> openerBounds) const;

  // What a window that a page asked for without a bridge call (window.open,
  // a link with a target) is bound by, or false when it may not open: WebKit
  // does not say which frame asked. A Referer names the asking document's
  // origin (no page can name another's); without one, every frame the page
  // shows may have asked, so each must be trusted (about: frames belong to
  // the frame that made them) and every narrowed one bounds the window.
  // `frames` known false: the page's frames are not known.
  bool BoundsForPageOpen(std::string_view referer, std::span<const std::string> frames,
                         bool framesKnown, std::span<const std::string> viewBounds,
                         std::vector<std::string>& bounds) const;

  // The member is given to a frame of `frameUri` in a window with `bounds`.
  bool Gives(std::string_view frameUri, std::span<const std::string> bounds,
             std::string_view member, std::string_view operation) const;

 private:
  TrustPolicy trust_;
  MemberPermissions permissions_;
};

}  // namespace orvex::bridge
