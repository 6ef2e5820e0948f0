#include "host/core/browser/context_menu_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

// Items as letters: e editing, i inspect, - separator, o other.
std::string Kept(const std::string& menu, bool editable, bool debug) {
  std::vector<MenuItemKind> items;
  for (char c : menu) {
    items.push_back(c == 'e'   ? MenuItemKind::Editing
                    : c == 'i' ? MenuItemKind::Inspect
                    : c == '-' ? MenuItemKind::Separator
                               : MenuItemKind::Other);
  }
  const auto kept = KeptMenuItems(items, editable, debug);
  std::string out;
  for (std::size_t i = 0; i < menu.size(); ++i)
    if (kept[i]) out += menu[i];
  return out;
}

TEST(ContextMenuPolicy, KeepsEditingOnEditableFieldsAndTheInspectorWhenDebugging) {
  struct Case {
    const char* menu;
    bool editable, debug;
    const char* kept;
  };
  const std::vector<Case> cases = {
      {"ooo-i", false, false, ""},  // Back, Forward, Reload: nothing of a browser
      {"ooo-i", false, true, "i"},  // leading separator dropped
      {"eee-ee-oo-i", true, false, "eee-ee"},
      {"eee-ee-oo-i", true, true, "eee-ee-i"},
      {"eee-ee-oo-i", false, false, ""},   // editing items on an editable field only
      {"-e--oo--e-", true, false, "e-e"},  // one separator between kept items, none at the ends
      {"", true, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Kept(c.menu, c.editable, c.debug), c.kept)
        << c.menu << " editable=" << c.editable << " debug=" << c.debug;
}

}  // namespace
}  // namespace orvex
