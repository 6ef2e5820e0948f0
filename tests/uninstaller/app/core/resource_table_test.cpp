// The resource data: references resolve to compiled-in paths, the named-ID
// table is sorted, every skin's picture is a listed reference.
#include "uninstaller/app/core/resource_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvex::uninstaller {
namespace {

// Pins the compiled-in tables and their lookups. A reference such as "PNG:BTN_CLOSE" is lowercased
// and split into folder and file, with the ending set by its kind: .ui, .css or .png. Both lookups
// answer nullopt when they have nothing to return.
TEST(ResourceTable, ResolvesReferencesWithoutRegardToCase) {
  EXPECT_EQ(ResolveReference("LAYOUT:XML_MAINWND"), "/org/orvex/uninstaller/layout/xml_mainwnd.ui");
  EXPECT_EQ(ResolveReference("layout:page_begin_uninstall"),
            "/org/orvex/uninstaller/layout/page_begin_uninstall.ui");
  EXPECT_EQ(ResolveReference("uidef:xml_init"), "/org/orvex/uninstaller/uidef/xml_init.css");
  EXPECT_EQ(ResolveReference("PNG:BTN_CLOSE"), "/org/orvex/uninstaller/png/btn_close.png");
  EXPECT_EQ(ResolveReference("png:banner"), std::nullopt);  // listed, nothing behind it
  EXPECT_EQ(ResolveReference("LAYOUT:nothing"), std::nullopt);
}

TEST(ResourceTable, NamedIdsAreSortedAndFoundByName) {
  const auto ids = NamedIds();
  EXPECT_EQ(ids.size(), 28u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(),
                             [](const NamedId& a, const NamedId& b) { return a.name < b.name; }));
  EXPECT_EQ(FindNamedId("untallbegin_btn"), 65542);
  EXPECT_EQ(FindNamedId("_name_start"), 65535);
  // Zero is a real ID, so a caller must test for nullopt and not for zero to learn that a name is
  // unknown.
  EXPECT_EQ(FindNamedId("tab0"), 0);
  EXPECT_EQ(FindNamedId("edit_feedback_contact"), 1000);
  EXPECT_EQ(FindNamedId("btn_min"), std::nullopt);
}

TEST(ResourceTable, EverySkinPictureIsAListedReference) {
  EXPECT_EQ(Skins().size(), 25u);
  for (const Skin& skin : Skins()) {
    EXPECT_TRUE(ResolveReference(skin.image).has_value()) << skin.image;
    EXPECT_GE(skin.states, 1);
  }
  // A new skin picture moves the 25 here and in the size check above; another kind of reference
  // moves the 12.
  EXPECT_EQ(ResourceReferences().size(), 12u + 25u);
  EXPECT_EQ(NamedColours().front().value, "rgb(255,0,0)");
}

}  // namespace
}  // namespace orvex::uninstaller
