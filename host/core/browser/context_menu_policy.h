#pragma once
// Which items of the engine's context menu a product window keeps. A product
// is not a browser: Back, Forward, Reload, "Open Link in New Window" or
// "Save Image As" make no sense in it. Editing items stay on editable
// fields, and the inspector item when debugging is switched on.
#include <span>
#include <vector>

namespace orvex {

enum class MenuItemKind {
  Editing,    // cut, copy, paste, delete, select all, spelling, input methods, emoji
  Inspect,    // the web inspector
  Separator,  // kept only between two kept items
  Other,      // navigation, links, images, media, downloads...
};

// One flag per item: whether it stays. Separators stay only between kept
// items, one at a time.
std::vector<bool> KeptMenuItems(std::span<const MenuItemKind> items, bool editable, bool debug);

}  // namespace orvex
