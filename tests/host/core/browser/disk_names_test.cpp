/*
 * Looks up paths on a real directory tree whose spelling differs from the files only in case, and
 * checks which on-disk name comes back. The fixture creates the tree afresh for each test, and
 * both the question and the expected answer are made absolute through At.
 */
#include "host/core/browser/disk_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/sandbox.h"

namespace orvex {
namespace {
namespace fs = std::filesystem;

// Needs a case-sensitive file system, because b.js and B.JS must exist side by side as two files.
class DiskNames : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& root = sandbox_.Root();
    // The folders come first: an ofstream does not create missing parents and would fail without a
    // word.
    fs::create_directories(root / "Web" / "Images");
    for (const char* file :
         {"Web/Index.html", "Web/Images/Logo.PNG", "Web/Ä.txt", "Web/b.js", "Web/B.JS"})
      std::ofstream(root / file) << file;
  }
  std::string At(const std::string& relative) const { return (sandbox_ / relative).string(); }
  testing::Sandbox sandbox_;
};

TEST_F(DiskNames, FindsFilesWithoutRegardToCaseWhenTheExactNameIsAbsent) {
  struct NameCase {
    const char* asked;
    const char* found;  // nullptr: nothing found
  };
  // web/B.js matches no file exactly but folds to both b.js and B.JS; 'B' sorts before 'b', so
  // B.JS is the answer.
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
      // *found is evaluated only when the check fails, which is when there is a value to print.
      EXPECT_FALSE(found.has_value()) << *found;
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, At(c.found));
    }
  }
}

}  // namespace
}  // namespace orvex
