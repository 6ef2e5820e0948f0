// The storage warning on real folders and a real hive.
#include "uninstaller/app/core/storage_check.h"

#include <gtest/gtest.h>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/app/core/product.h"
#include "uninstaller/util/registry/registry.h"

namespace orvex::uninstaller {
namespace {

// Asks the same question twice for each kind of path: StorageFolderHoldsData gets the path
// directly, and StorageNeedsWarning finds it in the vendor key's Storage value. The two answers
// must agree.
class StorageCheckTest : public RegistrySandbox {};

TEST_F(StorageCheckTest, WarnsOnlyForAFolderWithSomethingDirectlyInside) {
  sandbox_.Folder("empty");
  // An empty subfolder is already something directly inside, so it warns although there is no file
  // anywhere below.
  sandbox_.Folder("only-empty-subfolder/sub");
  sandbox_.File("one-file/data.bin");
  sandbox_.File("a-file", "not a folder");
  ::symlink("/nonexistent-target", Path("only-a-dangling-link").c_str());
  // The link inside counts as an entry even though its target does not exist; the entry's own
  // presence decides.
  sandbox_.Folder("holds-a-dangling-link");
  ::symlink("/nonexistent-target", Path("holds-a-dangling-link/l").c_str());
  ::symlink(Path("one-file").c_str(), Path("link-to-one-file").c_str());

  const std::pair<std::string, bool> cases[] = {
      {"empty", false},
      {"only-empty-subfolder", true},
      {"one-file", true},
      {"a-file", false},
      {"missing", false},
      {"only-a-dangling-link", false},
      {"holds-a-dangling-link", true},
      {"link-to-one-file", true},
  };
  for (const auto& [name, warns] : cases) {
    EXPECT_EQ(StorageFolderHoldsData(WPath(name)), warns) << name;
    orvex::util::WriteUserRegString(kVendorKey, L"Storage", WPath(name));
    EXPECT_EQ(StorageNeedsWarning(), warns) << name;
  }
  EXPECT_FALSE(StorageFolderHoldsData(L""));
  // A missing value must read like an empty path and give no warning.
  orvex::util::DeleteUserRegValue(kVendorKey, L"Storage");
  EXPECT_FALSE(StorageNeedsWarning());
}

}  // namespace
}  // namespace orvex::uninstaller
