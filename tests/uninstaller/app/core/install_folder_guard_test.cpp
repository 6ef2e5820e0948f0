// Which folders the removal may delete, on real trees.
#include "uninstaller/app/core/install_folder_guard.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/uninstaller/util/sandbox.h"

namespace orvex::uninstaller {
namespace {

// Puts the verdict on a deletion candidate to the test from two sides: a built tree of
// installations, look-alikes and links, and the fixed folders of the running system.
// GatherProtectedFolders turns a list of homes into the protected set, and CheckInstallFolder
// takes that set along with each candidate. The set has to be gathered after the home's
// user-dirs.dirs is written, because the desktop's path comes out of that file. Protects looks for
// an exact string, so paths must be spelled as the set holds them. The parser of the user folders
// file is also run on its own, with text in memory.
bool Protects(const ProtectedFolders& protect, const std::string& folder) {
  return std::find(protect.folders.begin(), protect.folders.end(), folder) != protect.folders.end();
}

TEST(InstallFolderGuard, AllowsOnlyAnInstallationOutsideEveryProtectedFolder) {
  Sandbox sandbox;
  // The desktop is called Schreibtisch here, so finding it in the protected set shows that this
  // file was read and no default name assumed.
  sandbox.File("home/.config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "XDG_MUSIC_DIR=\"$HOME\"\n");
  sandbox.File("home/Orvex", "elf", 0755);  // a program of that name in the home itself
  // With a program in it the desktop would pass as an installation by its contents, so its refusal
  // below has to come from the protected set.
  sandbox.File("home/Schreibtisch/Orvex", "elf", 0755);
  sandbox.File("home/.local/share/Orvex/Orvex", "elf", 0755);
  sandbox.File("home/.local/share/Orvex/tools/helper", "elf", 0755);
  // There is no Orvex beside it, so the expected true shows that the uninstaller alone is enough
  // to mark an installation.
  sandbox.File("home/.local/share/OnlyUninstaller/Orvex-Uninstaller", "elf", 0755);
  sandbox.File("home/.local/share/Unrelated/data.txt");
  sandbox.File("home/.local/share/LinkedProgram/readme");
  ::symlink("/bin/true", sandbox.Path("home/.local/share/LinkedProgram/Orvex").c_str());
  // The name matches but it is a directory, which must not count as the program.
  sandbox.Folder("home/.local/share/ProgramIsAFolder/Orvex");
  ::symlink(sandbox.Path("home").c_str(), sandbox.Path("link-to-home").c_str());
  // Lies beside the home and not below it: an installation need not be inside a listed home to be
  // removable.
  sandbox.File("outside/install/Orvex", "elf", 0755);

  const ProtectedFolders protect = GatherProtectedFolders({sandbox.Path("home")});
  EXPECT_TRUE(Protects(protect, sandbox.Path("home")));
  EXPECT_TRUE(Protects(protect, sandbox.Path("home/Schreibtisch")));
  EXPECT_TRUE(Protects(protect, sandbox.Path("home/.local/share")));

  const std::pair<std::string, bool> cases[] = {
      {"home/.local/share/Orvex", true},
      {"home/.local/share/Orvex/", true},
      {"home/.local/share/OnlyUninstaller", true},
      {"outside/install", true},
      {"home", false},                             // a home folder
      {"home/.local/share/Orvex/..", false},       // written to reach above
      {"home/Schreibtisch", false},                // an XDG user folder
      {"home/.local", false},                      // an XDG base folder
      {"link-to-home", false},                     // resolves to a home folder
      {"", false},                                 // the sandbox holds the home
      {"home/.local/share/Unrelated", false},      // none of the product's programs
      {"home/.local/share/LinkedProgram", false},  // the program only a link
      {"home/.local/share/ProgramIsAFolder", false},
      {"missing", false},
  };
  for (const auto& [relative, removable] : cases) {
    const FolderVerdict verdict = CheckInstallFolder(WidePath(sandbox, relative), protect);
    EXPECT_EQ(verdict.removable, removable) << relative << ": " << verdict.reason;
    // A reason is given exactly when the folder is refused, so an empty reason and removable must
    // agree in both directions.
    EXPECT_EQ(verdict.reason.empty(), removable) << relative;
  }
}

TEST(InstallFolderGuard, RefusesTheRootSystemFoldersMountPointsAndRelativePaths) {
  // Even with no home passed in, the set must hold the root, the system folders and the caller's
  // own home.
  const ProtectedFolders protect = GatherProtectedFolders({});
  EXPECT_TRUE(Protects(protect, "/"));
  EXPECT_TRUE(Protects(protect, "/usr"));
  EXPECT_TRUE(Protects(protect, "/opt"));
  if (const char* home = ::getenv("HOME")) {
    EXPECT_TRUE(Protects(protect, home));
  }
  // The spellings matter as much as the folders: doubled and trailing slashes must not slip past
  // the comparison, "/usr/../" leads back to the root, and a relative or empty path names no fixed
  // place.
  for (const wchar_t* folder : {L"/", L"//", L"/usr", L"/usr/", L"/etc", L"/opt", L"/proc", L"/dev",
                                L"/tmp", L"/usr/../", L"relative/Orvex", L""}) {
    EXPECT_FALSE(CheckInstallFolder(folder, protect).removable) << folder;
  }
  // Every mount point of the table is refused (the root's own, /proc, ...),
  // also when nothing else protects it.
  EXPECT_FALSE(CheckInstallFolder(L"/proc", ProtectedFolders{}).removable);
  EXPECT_FALSE(CheckInstallFolder(L"/", ProtectedFolders{}).removable);
}

TEST(InstallFolderGuard, ReadsTheUserFoldersFile) {
  const std::string text =
      "# comment XDG_DESKTOP_DIR=\"/nope\"\n"
      "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
      "  XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"/\"\n"
      "XDG_MUSIC_DIR=\"$HOME/\"\n"
      "XDG_VIDEOS_DIR=\"relative\"\n";
  // The commented line with "/nope" comes first and is skipped, and the indented one is taken.
  // $HOME becomes /home/u, each \" becomes a plain quote and the last slash goes, which gives
  // /home/u/My "Desk".
  EXPECT_EQ(UserDirFromConfig(text, "XDG_DESKTOP_DIR", "/home/u"), "/home/u/My \"Desk\"");
  EXPECT_EQ(UserDirFromConfig(text, "XDG_DOCUMENTS_DIR", "/home/u"), "/srv/docs");
  // "$HOME/" comes down to the home itself, which is answered as no folder, just like the relative
  // path and the absent key below.
  EXPECT_EQ(UserDirFromConfig(text, "XDG_MUSIC_DIR", "/home/u"), "");
  EXPECT_EQ(UserDirFromConfig(text, "XDG_VIDEOS_DIR", "/home/u"), "");
  EXPECT_EQ(UserDirFromConfig(text, "XDG_PICTURES_DIR", "/home/u"), "");
}

}  // namespace
}  // namespace orvex::uninstaller
