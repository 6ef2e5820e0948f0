/*
 * Checks folder lookup, dialog filter parsing, taskbar and monitor geometry, and the test that
 * tells an address from a path. A known folder takes three steps: its GUID text is normalised, the
 * result is looked up, and the entry found is resolved against a set of base directories. The
 * directories, rectangles and filter texts are passed in as arguments, so the expected values can
 * be written out as literals.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/system/dialog_filter.h"
#include "host/core/system/known_folders.h"
#include "host/core/system/screen_info.h"
#include "tests/support/known_folders_table.h"

namespace orvex::system {
namespace {

TEST(KnownFolders, NormalisesGuidTextAndRefusesAnyOtherForm) {
  EXPECT_EQ(NormalizeGuidText("{b4bfcc3a-db2c-424c-b029-7fe99a87c641}"),
            "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}");
  // Each text breaks the braced form in one way: empty, no braces, a last group of 11 digits, an
  // underscore for a hyphen, G as a digit, a plain name, a trailing blank. The last one shows that
  // blanks are not trimmed.
  for (const char* text :
       {"", "B4BFCC3A-DB2C-424C-B029-7FE99A87C641", "{B4BFCC3A-DB2C-424C-B029-7FE99A87C64}",
        "{B4BFCC3A-DB2C-424C-B029_7FE99A87C641}", "{G4BFCC3A-DB2C-424C-B029-7FE99A87C641}",
        "Desktop", "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641} "})
    EXPECT_THROW(NormalizeGuidText(text), std::invalid_argument) << text;
}

// Every row of the table is known, in any case, and resolves as its Linux
// cell says.
TEST(KnownFolders, ResolveEveryRowOfTheTable) {
  // The callback puts its folders under /dirs, apart from /home/u, so a row resolved through the
  // wrong base gives a visibly different path.
  FolderBases bases{"/home/u", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache",
                    [](std::string_view name) { return "/dirs/" + std::string(name); }};
  const auto rows = orvex::testing::ReadKnownFolderTable(ORVEX_SOURCE_DIR);
  for (const auto& row : rows) {
    const KnownFolder* folder = FindKnownFolder(NormalizeGuidText(row.guid));
    ASSERT_NE(folder, nullptr) << row.name;
    EXPECT_STREQ(folder->name, row.name.c_str());
    // An empty cell stands for -1. std::stoi reads base 10 here, so a cell written as 0x10 would
    // read as 0.
    EXPECT_EQ(folder->csidl, row.csidl.empty() ? -1 : std::stoi(row.csidl)) << row.name;
    EXPECT_EQ(ResolveKnownFolder(*folder, bases),
              orvex::testing::ExpectedKnownFolder(row, bases.home, bases.configHome, bases.dataHome,
                                                  bases.cacheHome, bases.userDir))
        << row.name;
  }
  // The fixed count keeps a short or empty table from passing the loop unnoticed. It has to change
  // along with the number of rows.
  EXPECT_EQ(rows.size(), 52u);
  EXPECT_EQ(FindKnownFolder("{00000000-0000-0000-0000-000000000000}"), nullptr);
}

TEST(KnownFolders, AnswerTheEmptyTextWhenTheUserHasNoSuchFolder) {
  const KnownFolder* music = FindKnownFolder("{4BD8D571-6D19-48D3-BE97-422220080E43}");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(ResolveKnownFolder(*music, FolderBases{}), "");
}

TEST(DialogFilter, TurnsDescriptionPatternPairsIntoCaseBlindGlobs) {
  struct Case {
    const char* text;
    std::vector<FileFilter> filters;
  };
  auto same = [](const std::vector<FileFilter>& a, const std::vector<FileFilter>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].name != b[i].name || a[i].patterns != b[i].patterns) return false;
    return true;
  };
  // Bars separate descriptions from patterns, and semicolons separate patterns. "*.*" becomes "*"
  // because a glob with a dot would miss names without one. A last description with no pattern
  // serves as its own pattern, an empty pattern drops its pair, and an empty description takes the
  // pattern as its name. A pattern that already holds brackets stays as written.
  const Case cases[] = {
      {"", {{"*.*", {"*"}}}},
      {"*.*", {{"*.*", {"*"}}}},
      {"Text|*.txt", {{"Text", {"*.[tT][xX][tT]"}}}},
      {"Pictures|*.png;*.JPG| All|*.*",
       {{"Pictures", {"*.[pP][nN][gG]", "*.[jJ][pP][gG]"}}, {" All", {"*"}}}},
      {"Text|*.txt|Odd", {{"Text", {"*.[tT][xX][tT]"}}, {"Odd", {"[oO][dD][dD]"}}}},
      {"Empty||Kept|a[bc]", {{"Kept", {"a[bc]"}}}},
      {"|*.md", {{"*.md", {"*.[mM][dD]"}}}},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(ParseDialogFilter(c.text), c.filters)) << c.text;
}

TEST(Taskbar, IsTheThickestStripTakenFromTheMonitor) {
  const ScreenRect monitor{0, 0, 1024, 768};
  struct Case {
    const char* name;
    // Rectangles are x, y, width, height. For "top and bottom" the strips are 20 and 768 - (20 +
    // 708) = 40, and the larger counts, not their sum. An empty or disjoint work area gives 0.
    ScreenRect workArea;
    int32_t thickness;
  } cases[] = {
      {"no panel", {0, 0, 1024, 768}, 0}, {"bottom", {0, 0, 1024, 728}, 40},
      {"top", {0, 30, 1024, 738}, 30},    {"left", {48, 0, 976, 768}, 48},
      {"right", {0, 0, 1000, 768}, 24},   {"top and bottom", {0, 20, 1024, 708}, 40},
      {"no work area", {0, 0, 0, 0}, 0},  {"outside the monitor", {2000, 0, 100, 100}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TaskbarThickness(monitor, c.workArea), c.thickness) << c.name;
  // A second monitor to the right with a panel at its bottom.
  EXPECT_EQ(TaskbarThickness({1024, 0, 800, 600}, {1024, 0, 800, 570}), 30);
}

TEST(Monitors, AreIndexedInTheDisplaysOrderWithTheirFullRectangles) {
  // Two monitors side by side, the second one marked primary.
  const auto records = MonitorRecords({{{0, 0, 800, 600}, false}, {{800, -100, 640, 480}, true}});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(RecordToJSObject(records[0]).text(),
            R"({"Index":0,"Primary":false,"Left":0,"Right":800,"Top":0,"Bottom":600})");
  // Right and Bottom are sums of position and size: 800 + 640 = 1440 and -100 + 480 = 380.
  EXPECT_EQ(RecordToJSObject(records[1]).text(),
            R"({"Index":1,"Primary":true,"Left":800,"Right":1440,"Top":-100,"Bottom":380})");
  // None marked: the first one is the primary.
  const auto unmarked = MonitorRecords({{{0, 0, 800, 600}, false}, {{800, 0, 640, 480}, false}});
  EXPECT_TRUE(unmarked[0].Primary);
  EXPECT_FALSE(unmarked[1].Primary);
  EXPECT_TRUE(MonitorRecords({}).empty());
}

TEST(OpenTarget, TellsAddressesFromPaths) {
  for (const char* address :
       {"https://example.com/x", "mailto:a@b.c", "file:///tmp/x", "x-app+1.2:go"})
    EXPECT_TRUE(IsAddressWithScheme(address)) << address;
  // These fail for different reasons: a slash before the colon, a single letter as in a drive, no
  // colon, nothing before it, a leading digit, a blank in the name.
  for (const char* path : {"/tmp/a:b", "C:\\x", "relative/file.txt", "", ":x", "1ab:x", "a b:c"})
    EXPECT_FALSE(IsAddressWithScheme(path)) << path;
}

}  // namespace
}  // namespace orvex::system
