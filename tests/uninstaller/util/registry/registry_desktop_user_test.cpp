#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/uninstaller/util/registry/children_at_once.h"
#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/registry/registry.h"

using namespace orvex::util;

namespace {

constexpr uid_t kDesktopUid = 4242;

// In a private mount namespace of this (forked) process, the user database
// gains a desktop user whose home is `home`: a real user entry, read by the
// library through the usual lookups, without touching the machine's.
bool AddDesktopUser(const Sandbox& box, const std::string& home) {
  const std::string passwd = box.Path("passwd");
  {
    std::ifstream in("/etc/passwd", std::ios::binary);
    std::ofstream out(passwd, std::ios::binary);
    out << in.rdbuf() << "orvexdesk:x:" << kDesktopUid << ":" << kDesktopUid << "::" << home
        << ":/bin/sh\n";
  }
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0;
}

TEST(RegistryDesktopUser, RootActingForADesktopUserUsesTheirHiveAndLeavesItTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  Sandbox box;
  const std::string home = box.Folder("home");
  ASSERT_EQ(chown(home.c_str(), kDesktopUid, kDesktopUid), 0);
  const std::string root_home = box.Folder("root-home");
  EXPECT_TRUE(InChildrenAtOnce(1, [&](int) {
    if (!AddDesktopUser(box, home)) return false;
    setenv("PKEXEC_UID", std::to_string(kDesktopUid).c_str(), 1);
    setenv("HOME", root_home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ORVEX_REGISTRY_ROOT");
    return WriteUserRegString(L"Software\\Desk", L"v", L"1") &&
           ReadUserRegString(L"Software\\Desk", L"v") == L"1";
  }));
  const std::string hive = home + "/.config/orvex/registry/current-user.db";
  EXPECT_TRUE(std::filesystem::exists(hive));
  EXPECT_TRUE(std::filesystem::is_empty(root_home));
  // Everything made in the user's home, folders and SQLite's side files
  // included, belongs to the user.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    struct stat st {};
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kDesktopUid) << entry.path();
  }
}

}  // namespace
