// The whole removal on a real installation: files, shortcuts and hives.
#include "uninstaller/app/core/uninstall_worker.h"

#include <gtest/gtest.h>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/app/core/elevation_policy.h"
#include "uninstaller/app/core/product.h"
#include "uninstaller/util/registry/registry.h"

namespace orvex::uninstaller {
namespace {

namespace util = orvex::util;

// Builds a complete installation with program files, shortcuts, menu folders and registry keys,
// runs RunUninstallSteps on it and looks at what is left. places_ points the steps at sandbox
// folders and carries the protected set, and Hooks records its calls in hooks_called_ so their
// order can be compared. The install folder is deleted just when the guard allows it, while
// shortcuts and records go even if the folder is kept. An empty install folder stops the run
// before its first step.
class UninstallWorkerTest : public RegistrySandbox {
 protected:
  void SetUp() override {
    // The base goes first, because the lines below already write into its folders and hives.
    RegistrySandbox::SetUp();
    sandbox_.File("home/.local/share/Orvex/Orvex", "elf", 0755);
    sandbox_.File("home/.local/share/Orvex/Orvex-Uninstaller", "elf", 0755);
    sandbox_.File("home/.local/share/Orvex/resource/app.pkg", "zip");
    // The vendor key records this folder as DocumentLocation, yet it must survive: being recorded
    // does not make it part of the removal.
    sandbox_.File("home/Documents/Orvex/kept.txt");
    sandbox_.File("home/Desktop/Lumevo Star.desktop");
    sandbox_.File("home/Desktop/Other.desktop");
    sandbox_.File("home/Desktop/holiday.jpg");
    sandbox_.File("menu/Lumevo Star.desktop");
    sandbox_.File("menu/Orvex/Lumevo Star.desktop");
    sandbox_.File("usermenu/Lumevo Star.desktop");
    sandbox_.File("usermenu/Orvex/Lumevo Star.desktop");
    util::WriteUserRegString(kVendorKey, L"InstallLocation", WPath("home/.local/share/Orvex"));
    util::WriteUserRegString(kVendorKey, L"DocumentLocation", WPath("home/Documents/Orvex"));
    // Gives the vendor key a child, so deleting the key has to take a whole subtree.
    util::WriteUserRegString(kVendorKey + L"\\sub", L"x", L"y");
    // A sibling under the same parent, which shows whether the deletion reaches too far up.
    util::WriteUserRegString(kVendorParentKey + L"\\Other Product", L"x", L"y");
    util::WriteRegStringAt(util::HKEY_CURRENT_USER, kUninstallEntry, L"DisplayName",
                           util::KEY_ALL_ACCESS, L"Lumevo Star");
    places_.desktopFolder = WPath("home/Desktop");
    places_.menuFolders = {WPath("menu"), WPath("usermenu")};
    places_.protect = GatherProtectedFolders({Path("home")});
    // Keeps the policy file inside the sandbox, so that a run cannot touch the system's own
    // actions folder.
    places_.policyFile = PolicyFilePath(Path("actions"));
  }
  bool KeyExists(const std::wstring& path) {
    const util::HKEY key =
        util::OpenOrCreateRegKey(util::HKEY_CURRENT_USER, path, util::KEY_READ, false);
    if (key) util::CloseRegKey(key);
    return key != nullptr;
  }
  // Also used where the install folder is kept, since these removals do not depend on the verdict
  // about the folder. The neighbours that must stay are checked along with what must go.
  void ExpectShortcutsAndRecordsGone() {
    EXPECT_FALSE(Exists(Path("home/Desktop/Lumevo Star.desktop")));
    EXPECT_TRUE(Exists(Path("home/Desktop/Other.desktop")));
    EXPECT_TRUE(Exists(Path("home/Desktop/holiday.jpg")));
    for (const char* menu : {"menu", "usermenu"}) {
      EXPECT_FALSE(Exists(Path(std::string(menu) + "/Lumevo Star.desktop")));
      EXPECT_FALSE(Exists(Path(std::string(menu) + "/Orvex")));
    }
    EXPECT_FALSE(KeyExists(kUninstallEntry));
    EXPECT_FALSE(KeyExists(kVendorKey));
    EXPECT_TRUE(KeyExists(kVendorParentKey + L"\\Other Product"));
  }
  RemovalPlaces places_;
  std::vector<std::string> hooks_called_;
  // The lambdas hold this and write into the fixture, so they must not be called after the test
  // object is gone.
  RemovalHooks Hooks() {
    return {[this] { hooks_called_.push_back("hide"); },
            [this](const std::vector<std::wstring>& menus) {
              // The refresh has to be told of both menu folders, the system-wide and the user's,
              // in the order given.
              EXPECT_EQ(menus, places_.menuFolders);
              hooks_called_.push_back("refresh");
            }};
  }
};

TEST_F(UninstallWorkerTest, RemovesTheInstallationAndKeepsTheDocumentsAndTheVendorsKey) {
  // A link inside the installation to a folder outside it: the folder stays whole.
  sandbox_.File("outside/precious.txt");
  ::symlink(Path("outside").c_str(), Path("home/.local/share/Orvex/data").c_str());
  ::symlink(Path("outside/precious.txt").c_str(),
            Path("home/.local/share/Orvex/resource/file-link").c_str());

  sandbox_.File("actions/com.damrell.orvex.uninstaller.policy",
                PolicyDocument(Path("home/.local/share/Orvex/Orvex-Uninstaller")));

  RunUninstallSteps({WPath("home/.local/share/Orvex"), L"Lumevo Star"}, places_, Hooks());
  EXPECT_FALSE(Exists(Path("home/.local/share/Orvex")));
  EXPECT_FALSE(Exists(places_.policyFile));
  EXPECT_TRUE(Exists(Path("outside/precious.txt")));
  EXPECT_TRUE(Exists(Path("home/Documents/Orvex/kept.txt")));
  ExpectShortcutsAndRecordsGone();
  // Exactly one call each, hiding first and refreshing second.
  EXPECT_EQ(hooks_called_, (std::vector<std::string>{"hide", "refresh"}));
}

TEST_F(UninstallWorkerTest, KeepsAFolderThatIsNoInstallationAndGoesOnWithTheRest) {
  sandbox_.File("home/notes.txt");
  // Makes the home look like an installation, so its refusal rests on being protected and not on a
  // missing program.
  sandbox_.File("home/Orvex", "elf", 0755);
  for (const std::string& folder : {Path("home"), std::string("/"), Path("home/Desktop")}) {
    SCOPED_TRACE(folder);
    // The round before removed the shortcuts and keys. Without building them again, the checks
    // that they are gone would pass without anything having been done.
    SetUp();
    // SetUp does not empty this list, so a second round would otherwise end with four entries
    // instead of two.
    hooks_called_.clear();
    // Has to follow SetUp, which writes the normal install folder into the same value.
    util::WriteUserRegString(kVendorKey, L"InstallLocation", util::Utf8ToWide(folder));
    // An action naming a program in the kept folder stays with it.
    sandbox_.File("actions/com.damrell.orvex.uninstaller.policy",
                  PolicyDocument(folder + "/Orvex"));
    RunUninstallSteps({util::Utf8ToWide(folder), L"Lumevo Star"}, places_, Hooks());
    EXPECT_TRUE(Exists(places_.policyFile));
    EXPECT_TRUE(Exists(Path("home/notes.txt")));
    EXPECT_TRUE(Exists(Path("home/.local/share/Orvex/Orvex")));
    EXPECT_TRUE(Exists(Path("home/Documents/Orvex/kept.txt")));
    ExpectShortcutsAndRecordsGone();
    EXPECT_EQ(hooks_called_, (std::vector<std::string>{"hide", "refresh"}));
  }
}

TEST_F(UninstallWorkerTest, DoesNothingWithoutAnInstallFolder) {
  // The vendor key still names a real folder, so this also shows that an empty argument is not
  // filled in from the registry.
  RunUninstallSteps({L"", L"Lumevo Star"}, places_, Hooks());
  EXPECT_TRUE(Exists(Path("home/Desktop/Lumevo Star.desktop")));
  EXPECT_TRUE(Exists(Path("menu/Orvex")));
  EXPECT_TRUE(KeyExists(kUninstallEntry));
  EXPECT_TRUE(KeyExists(kVendorKey));
  EXPECT_TRUE(hooks_called_.empty());
}

}  // namespace
}  // namespace orvex::uninstaller
