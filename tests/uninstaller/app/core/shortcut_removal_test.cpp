// Shortcut removal on a real desktop and menu folder.
#include "uninstaller/app/core/shortcut_removal.h"

#include <gtest/gtest.h>

#include "tests/uninstaller/util/sandbox.h"

namespace orvex::uninstaller {
namespace {

TEST(ShortcutRemoval, DeletesOnlyMatchingDesktopEntriesDirectlyOnTheDesktop) {
  Sandbox sandbox;
  // The desktop's own path holds the product's name: it must not matter.
  const std::string desk = "Lumevo Star desk";
  const std::pair<std::string, bool> files[] = {
      {"Lumevo Star.desktop", false},      // the product's entry
      {"Lumevo.desktop", false},           // the fallback name, always
      {"Old Lumevo.desktop", false},       // holds "Lumevo.desktop"
      {"Lumevo Star (2).desktop", false},  // holds the name, is an entry
      {"Other.desktop", true},             // another program's entry
      {"Lumevo Star notes.txt", true},     // not an entry
      {"Lumevo Star.desktop.bak", true},   // not an entry
      {"lumevo star.desktop", true},       // the names compare case-sensitively
  };
  for (const auto& [name, _] : files) sandbox.File(desk + "/" + name);
  sandbox.File(desk + "/Lumevo Star folder.desktop/inside.txt");  // a folder of that name stays
  sandbox.File(desk + "/sub/Lumevo Star.desktop");  // below the desktop: not looked at
  sandbox.File("elsewhere/Lumevo Star.desktop");
  ::symlink(sandbox.Path("elsewhere/Lumevo Star.desktop").c_str(),
            sandbox.Path(desk + "/Lumevo Star link.desktop").c_str());

  EXPECT_EQ(RemoveDesktopShortcuts(WidePath(sandbox, desk), L"Lumevo Star"), 5);
  for (const auto& [name, stays] : files) {
    EXPECT_EQ(Exists(sandbox.Path(desk + "/" + name)), stays) << name;
  }
  EXPECT_TRUE(Exists(sandbox.Path(desk + "/Lumevo Star folder.desktop/inside.txt")));
  EXPECT_TRUE(Exists(sandbox.Path(desk + "/sub/Lumevo Star.desktop")));
  EXPECT_FALSE(Exists(sandbox.Path(desk + "/Lumevo Star link.desktop")));
  EXPECT_TRUE(Exists(sandbox.Path("elsewhere/Lumevo Star.desktop")));
}

TEST(ShortcutRemoval, FallsBackToTheProductNameWhenNoneIsRecorded) {
  Sandbox sandbox;
  sandbox.File("desk/Lumevo.desktop");
  sandbox.File("desk/Lumevo Star.desktop");  // holds the name "Lumevo"
  sandbox.File("desk/Star.desktop");
  EXPECT_EQ(RemoveDesktopShortcuts(WidePath(sandbox, "desk"), L""), 2);
  EXPECT_TRUE(Exists(sandbox.Path("desk/Star.desktop")));
  EXPECT_EQ(RemoveDesktopShortcuts(WidePath(sandbox, "missing"), L""), 0);
}

TEST(ShortcutRemoval, DeletesTheMenuEntryAndTheProductsMenuFolder) {
  Sandbox sandbox;
  sandbox.File("menu/Lumevo Star.desktop");
  sandbox.File("menu/Orvex/Lumevo Star.desktop");
  sandbox.File("menu/Orvex/deeper/x.desktop");
  sandbox.File("menu/Other.desktop");
  sandbox.File("secret.desktop");
  RemoveStartMenuEntries(WidePath(sandbox, "menu"), L"Lumevo Star");
  EXPECT_FALSE(Exists(sandbox.Path("menu/Lumevo Star.desktop")));
  EXPECT_FALSE(Exists(sandbox.Path("menu/Orvex")));
  EXPECT_TRUE(Exists(sandbox.Path("menu/Other.desktop")));

  // A name that climbs out of the folder names nothing; a folder is not an entry.
  sandbox.File("menu/Lumevo.desktop/keep.txt");
  RemoveStartMenuEntries(WidePath(sandbox, "menu"), L"../secret");
  RemoveStartMenuEntries(WidePath(sandbox, "menu"), L"");
  EXPECT_TRUE(Exists(sandbox.Path("secret.desktop")));
  EXPECT_TRUE(Exists(sandbox.Path("menu/Lumevo.desktop/keep.txt")));
}

}  // namespace
}  // namespace orvex::uninstaller
