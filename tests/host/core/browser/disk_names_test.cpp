#include "host/core/browser/disk_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvex {
namespace {
namespace fs = std::filesystem;

class DiskNames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orvex-disk-names-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "Web" / "Images");
    for (const char* file :
         {"Web/Index.html", "Web/Images/Logo.PNG", "Web/Ä.txt", "Web/b.js", "Web/B.JS"})
      std::ofstream(root_ / file) << file;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string At(const std::string& relative) const { return (root_ / relative).string(); }
  fs::path root_;
};

TEST_F(DiskNames, FindsFilesWithoutRegardToCaseWhenTheExactNameIsAbsent) {
  struct NameCase {
    const char* asked;
    const char* found;  // nullptr: nothing found
  };
  const NameCase cases[] = {
      {"Web/Index.html", "Web/Index.html"},            // exact
      {"web/index.HTML", "Web/Index.html"},            // every component folded
      {"WEB/images/logo.png", "Web/Images/Logo.PNG"},  // folders too
      {"web/ä.TXT", "Web/Ä.txt"},                      // beyond ASCII, as the package folds
      {"Web/b.js", "Web/b.js"},                        // the exact name wins over a fold
      {"web/B.js", "Web/B.JS"},                        // several folds: the smallest name
      {"web/missing.html", nullptr},
      {"nowhere/index.html", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const auto found = FindDiskPathIgnoringCase(At(c.asked));
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value()) << *found;
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, At(c.found));
    }
  }
}

}  // namespace
}  // namespace orvex
