#include "host/core/browser/context_menu_policy.h"

namespace orvex {

std::vector<bool> KeptMenuItems(std::span<const MenuItemKind> items, bool editable, bool debug) {
  std::vector<bool> kept(items.size(), false);
  bool anyBefore = false;     // a kept item before the current point
  int pendingSeparator = -1;  // a separator waiting for a kept item after it
  for (std::size_t i = 0; i < items.size(); ++i) {
    switch (items[i]) {
      case MenuItemKind::Separator:
        if (anyBefore && pendingSeparator < 0) pendingSeparator = static_cast<int>(i);
        continue;
      case MenuItemKind::Editing:
        kept[i] = editable;
        break;
      case MenuItemKind::Inspect:
        kept[i] = debug;
        break;
      case MenuItemKind::Other:
        break;
    }
    if (!kept[i]) continue;
    if (pendingSeparator >= 0) kept[static_cast<std::size_t>(pendingSeparator)] = true;
    pendingSeparator = -1;
    anyBefore = true;
  }
  return kept;
}

}  // namespace orvex
