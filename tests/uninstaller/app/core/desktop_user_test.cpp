// Whose desktop the removal works on, and the command that asks for rights.
#include "uninstaller/app/core/desktop_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/uninstaller/util/sandbox.h"

namespace orvex::uninstaller {
namespace {

TEST(DesktopUser, PlacesAreThoseOfTheGivenUsersHome) {
  Sandbox sandbox;
  orvex::util::ProcessToken user;
  user.uid = 4242;
  user.homeFolder = WidePath(sandbox, "home");
  sandbox.Folder("home");
  RemovalPlaces places = PlacesForUser(user);
  EXPECT_EQ(places.desktopFolder, WidePath(sandbox, "home/Desktop"));
  ASSERT_EQ(places.menuFolders.size(), 2u);
  EXPECT_EQ(places.menuFolders[0], L"/usr/local/share/applications");
  EXPECT_EQ(places.menuFolders[1], WidePath(sandbox, "home/.local/share/applications"));

  sandbox.File("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  places = PlacesForUser(user);
  EXPECT_EQ(places.desktopFolder, WidePath(sandbox, "home/Bureau"));
  EXPECT_FALSE(CheckInstallFolder(WidePath(sandbox, "home/Bureau"), places.protect).removable);
}

// Run as root (the tests' usual case): the user named by pkexec or sudo is
// the one whose desktop is meant, never root.
TEST(DesktopUser, RootActsForTheUserThatPkexecOrSudoNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = ::getpwnam("nobody");
  const passwd* daemon = ::getpwnam("daemon");
  if (!nobody || !daemon) GTEST_SKIP() << "needs the users nobody and daemon";
  {
    ScopedEnv sudo{{"PKEXEC_UID", std::nullopt}, {"SUDO_UID", std::to_string(daemon->pw_uid)}};
    auto user = DesktopUserOfRoot();
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->uid, daemon->pw_uid);
    EXPECT_EQ(user->homeFolder, orvex::util::Utf8ToWide(daemon->pw_dir));
    {
      ScopedEnv pkexec("PKEXEC_UID", std::to_string(nobody->pw_uid));  // pkexec's comes first
      user = DesktopUserOfRoot();
      ASSERT_TRUE(user.has_value());
      EXPECT_EQ(user->uid, nobody->pw_uid);
      EXPECT_EQ(PlacesForUser(user).desktopFolder,
                orvex::util::Utf8ToWide(std::string(nobody->pw_dir) + "/Desktop"));
    }
    ScopedEnv pkexecRoot("PKEXEC_UID", "0");  // root acting for root is just root
    EXPECT_FALSE(DesktopUserOfRoot().has_value());
  }
  ScopedEnv noneNamed{{"PKEXEC_UID", std::nullopt}, {"SUDO_UID", std::nullopt}};
  // Root has them.
  EXPECT_FALSE(NeedsAdministratorRights(L"/opt/Orvex", InstallScope::Machine));
}

// A system-wide installation always needs them, a per-user one only when its
// folder's parent cannot be written (another user's rights are asked of an
// ordinary user in a child, as root is not held back by modes).
TEST(DesktopUser, RightsAreAskedForTheMachinesInstallationAndForAFolderOnlyRootMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to try as another user";
  Sandbox box;
  box.File("mine/Orvex/Orvex", "elf", 0755);
  box.File("locked/Orvex/Orvex", "elf", 0755);
  ::chmod(box.Path("mine").c_str(), 0777);
  ::chmod(box.Path("locked").c_str(), 0755);
  const std::wstring mine = WidePath(box, "mine/Orvex");
  const std::wstring locked = WidePath(box, "locked/Orvex");
  auto asked = [&](const std::wstring& folder, InstallScope scope) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 &&
          (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
        ::_exit(99);
      ::_exit(NeedsAdministratorRights(folder, scope) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
  };
  EXPECT_EQ(asked(mine, InstallScope::Machine), 1);
  EXPECT_EQ(asked(mine, InstallScope::User), 0);
  EXPECT_EQ(asked(locked, InstallScope::User), 1);
  EXPECT_EQ(asked(L"", InstallScope::User), 0);
}

// Each installation's entries are in its own scope's menu folder; removing one
// never touches the other's.
TEST(DesktopUser, TheRemovalLooksInTheMenuFolderOfTheInstallationsScopeOnly) {
  ScopedEnv env{{"XDG_DATA_HOME", "/home/u/.local/share"},
                {"PKEXEC_UID", std::nullopt},
                {"SUDO_UID", std::nullopt}};
  const auto both = PlacesForUser(std::nullopt).menuFolders;
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(PlacesForUser(std::nullopt, InstallScope::Machine).menuFolders,
            std::vector<std::wstring>{both.front()});
  EXPECT_EQ(PlacesForUser(std::nullopt, InstallScope::User).menuFolders,
            std::vector<std::wstring>{L"/home/u/.local/share/applications"});
}

TEST(DesktopUser, TheElevatedCommandCarriesTheDisplayAndTheOriginalPath) {
  EXPECT_EQ(
      ElevatedCommand("/tmp/Orvex-Uninstaller", "/opt/Orvex/Orvex-Uninstaller", ":5",
                      "/home/u/.Xauthority"),
      (std::vector<std::string>{"pkexec", "env", "DISPLAY=:5", "XAUTHORITY=/home/u/.Xauthority",
                                "/tmp/Orvex-Uninstaller", "/opt/Orvex/Orvex-Uninstaller"}));
  EXPECT_EQ(ElevatedCommand("/tmp/U", "a", "", ""),
            (std::vector<std::string>{"pkexec", "env", "/tmp/U", "a"}));
}

// With the installed polkit action, pkexec runs the installed program (which
// the temporary copy names in its argument) without env: the action keeps the
// display. An action naming another program is no use, and env stays.
TEST(DesktopUser, TheElevatedCommandRunsTheProgramThePolkitActionNames) {
  const std::string installed = "/opt/Orvex/Orvex-Uninstaller";
  struct Case {
    std::string program, argument, policy;
    std::vector<std::string> command;
  } cases[] = {
      {"/tmp/Orvex-Uninstaller", installed, installed, {"pkexec", installed, installed}},
      {installed, installed, installed, {"pkexec", installed, installed}},
      {installed, "x", installed, {"pkexec", installed, "x"}},
      {"/tmp/Orvex-Uninstaller",
       installed,
       "/opt/Other/Orvex-Uninstaller",
       {"pkexec", "env", "DISPLAY=:5", "/tmp/Orvex-Uninstaller", installed}},
      {"/tmp/Orvex-Uninstaller",
       installed,
       "",
       {"pkexec", "env", "DISPLAY=:5", "/tmp/Orvex-Uninstaller", installed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.argument + " " + c.policy);
    EXPECT_EQ(ElevatedCommand(c.program, c.argument, ":5", "", c.policy), c.command);
  }
}

}  // namespace
}  // namespace orvex::uninstaller
