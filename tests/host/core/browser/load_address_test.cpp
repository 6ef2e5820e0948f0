/*
 * Sorts the text given to a load call into one of four branches: long-path file, local file, URL
 * or, when nothing else fits, markup. For the two file branches it also checks the slash-separated
 * path taken from the address, and last the debug line that reports the branch.
 */
#include "host/core/browser/load_address.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// localPath is nullptr for Url and Markup rows, which skips the path check.
struct LoadCase {
  const char* address;
  LoadBranch branch;
  const char* localPath;  // only for the file branches
};

TEST(LoadAddress, ClassifiesInTheFixedOrder) {
  const LoadCase cases[] = {
      {"\\\\?\\C:\\App\\index.html", LoadBranch::LongPathFile, "/C:/App/index.html"},
      {"\\\\?\\c:/App/x.html", LoadBranch::LongPathFile, "/c:/App/x.html"},
      {"\\\\?\\C:\\", LoadBranch::Markup, nullptr},  // 7 characters: not long enough
      {"C:\\App\\resource\\web\\index.html", LoadBranch::LocalPathFile,
       "/C:/App/resource/web/index.html"},
      {"C:/App/resource/web/index.html", LoadBranch::LocalPathFile,
       "/C:/App/resource/web/index.html"},
      {"C:\\", LoadBranch::Markup, nullptr},  // exactly 3 characters
      {"/opt/orvex/resource/app.pkg/./web/index.html", LoadBranch::LocalPathFile,
       "/opt/orvex/resource/app.pkg/./web/index.html"},
      {"/a://b", LoadBranch::LocalPathFile, "/a://b"},  // the path check comes before "://"
      {"http://example.test/page", LoadBranch::Url, nullptr},
      {"file:///tmp/x.html", LoadBranch::Url, nullptr},
      {"orvex:///tmp/x.html", LoadBranch::Url, nullptr},
      {"://no-scheme", LoadBranch::Markup, nullptr},
      {"web/index.html", LoadBranch::Markup, nullptr},
      {"about:blank", LoadBranch::Markup, nullptr},
      {"<h1>Hello</h1>", LoadBranch::Markup, nullptr},
      {"", LoadBranch::Markup, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const LoadBranch branch = ClassifyLoadAddress(c.address);
    EXPECT_EQ(branch, c.branch);
    // LocalPathOfAddress works from the branch, so a wrong branch is reported once and not again
    // as a wrong path.
    if (c.localPath != nullptr && branch == c.branch) {
      EXPECT_EQ(LocalPathOfAddress(branch, c.address), c.localPath);
    }
  }
}

// The bracketed numbers run from 1 to 4 in the order the branches are tried, and the address
// follows unaltered.
TEST(LoadAddress, DebugLineNamesTheBranch) {
  EXPECT_EQ(LoadDebugLine(LoadBranch::LongPathFile, "x"), "Load[1] : x");
  EXPECT_EQ(LoadDebugLine(LoadBranch::LocalPathFile, "/a"), "Load[2] : /a");
  EXPECT_EQ(LoadDebugLine(LoadBranch::Url, "http://h/"), "Load[3] : http://h/");
  EXPECT_EQ(LoadDebugLine(LoadBranch::Markup, "<p>"), "Load[4] : <p>");
}

}  // namespace
}  // namespace orvex
