/*
 * Checks how Windows folder codes and GUIDs are turned into Linux folders. Fixed folders are
 * compared with a list, base directories with a changed environment, and the whole mapping with
 * the table that the host follows. Desktop and documents need a fresh process, so one test
 * prepares a sandbox and starts a disabled test of this same program, which writes its answers to
 * a report file for the first to compare.
 */
#include "uninstaller/util/paths/known_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/known_folders_table.h"
#include "tests/uninstaller/util/paths/self_run.h"
#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/paths/shortcut.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

TEST(SpecialFolders, FixedFoldersAndFoldersWithoutCounterpart) {
  // An empty text means that the code has no folder here. Several codes may share one folder, as
  // 38 and 42 do with /opt.
  const struct {
    int csidl;
    std::wstring expected;
  } cases[] = {
      {36, L"/"},
      {23, L"/usr/local/share/applications"},
      {22, L"/usr/local/share/applications"},
      {24, L"/etc/xdg/autostart"},
      {20, L"/usr/share/fonts"},
      {35, L"/var/lib"},
      {38, L"/opt"},
      {42, L"/opt"},
      {43, L"/usr/local/lib"},
      {37, L"/usr/bin"},
      {41, L"/usr/bin"},
      {56, L"/usr/share/themes"},
      {17, L""},   // ComputerFolder: virtual
      {3, L""},    // ControlPanelFolder: virtual
      {10, L""},   // RecycleBinFolder: virtual
      {48, L""},   // AdminTools: no Linux counterpart
      {33, L""},   // Cookies: no Linux counterpart
      {999, L""},  // not a folder code
  };
  for (const auto& c : cases) EXPECT_EQ(GetSpecialFolderPath(c.csidl), c.expected) << c.csidl;
  EXPECT_EQ(GetWindowsDir(), L"/");
  EXPECT_EQ(GetCommonProgramsDir(), L"/usr/local/share/applications");
  // Written in lower case, this GUID gives the same folder as code 36.
  EXPECT_EQ(GetKnownFolderPath(L"{f38bf404-1d43-42f2-9305-67de0b28fc23}"), L"/");
  EXPECT_EQ(GetKnownFolderPath(L"{0AC0837C-BBF8-452A-850D-79D08E667CA7}"), L"");
  EXPECT_EQ(GetKnownFolderPath(L"{00000000-0000-0000-0000-000000000000}"), L"");
}

TEST(SpecialFolders, BaseDirectoriesFollowTheEnvironmentOnEveryCall) {
  // XDG_CACHE_HOME gets no value, so code 32 falls back to ".cache" under HOME.
  ScopedEnv env{{"HOME", "/home/tester"},
                {"XDG_CONFIG_HOME", "/cfg"},
                {"XDG_DATA_HOME", "/data"},
                {"XDG_CACHE_HOME", std::nullopt}};
  EXPECT_EQ(GetSpecialFolderPath(26), L"/cfg");
  EXPECT_EQ(GetSpecialFolderPath(7), L"/cfg/autostart");
  EXPECT_EQ(GetSpecialFolderPath(28), L"/data");
  EXPECT_EQ(GetSpecialFolderPath(2), L"/data/applications");
  EXPECT_EQ(GetSpecialFolderPath(11), L"/data/applications");
  EXPECT_EQ(GetSpecialFolderPath(32), L"/home/tester/.cache");
  EXPECT_EQ(GetSpecialFolderPath(40), L"/home/tester");
  // Code 26 was already answered with "/cfg" above, so a kept answer would fail the next check.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/cfg");  // ignored, as the XDG rules say
  EXPECT_EQ(GetSpecialFolderPath(26), L"/home/tester/.config");
}

// The library answers every folder of the table the host follows as the
// host does: by GUID (any letter case) and by CSIDL where the folder has one.
// User directories depend on GLib's cached user-dirs and are checked above.
TEST(SpecialFolders, AgreeWithTheHostsKnownFolderTable) {
  ScopedEnv env{{"HOME", "/home/u"},
                {"XDG_CONFIG_HOME", "/home/u/.config"},
                {"XDG_DATA_HOME", "/home/u/.local/share"},
                {"XDG_CACHE_HOME", "/home/u/.cache"}};
  int checked = 0;
  for (const auto& row : orvex::testing::ReadKnownFolderTable(ORVEX_SOURCE_DIR)) {
    // rfind with position 0 only tests whether the text starts with "XDG_". These rows are left
    // out, which is why the lookup passed below may return an empty text.
    if (row.linuxFolder.rfind("XDG_", 0) == 0) continue;
    const std::wstring expected = Utf8ToWide(orvex::testing::ExpectedKnownFolder(
        row, "/home/u", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache",
        [](const std::string&) { return std::string(); }));
    std::string lower = row.guid;
    // tolower is undefined for negative values, and a plain char may be negative, hence the inner
    // cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(GetKnownFolderPath(Utf8ToWide(row.guid)), expected) << row.name;
    EXPECT_EQ(GetKnownFolderPath(Utf8ToWide(lower)), expected) << row.name;
    if (!row.csidl.empty()) {
      EXPECT_EQ(GetSpecialFolderPath(std::stoi(row.csidl)), expected) << row.name;
    }
    ++checked;
  }
  // Keeps the test from passing when the table was empty or nearly all rows were skipped.
  EXPECT_GT(checked, 30);
}

// Runs only in a child process whose HOME and XDG_CONFIG_HOME point into a
// sandbox, so GLib reads the sandbox's user-dirs.dirs on its first use.
TEST(DISABLED_SpecialFoldersChild, Report) {
  // The DISABLED_ prefix keeps this out of normal runs. It needs the ORVEX_ variables that the
  // test below passes to the child.
  std::ofstream out(std::getenv("ORVEX_REPORT"), std::ios::binary);
  // The common documents folder is asked for twice, because an empty answer must also come back
  // the second time; the brackets make it visible in the report.
  out << WideToUtf8(GetDesktopDir()) << "\n"
      << WideToUtf8(GetDocumentsDir()) << "\n"
      << "[" << WideToUtf8(GetCommonDocumentsDir()) << "]\n"
      << "[" << WideToUtf8(GetCommonDocumentsDir()) << "]\n"
      << WideToUtf8(GetAppDataDir()) << "\n";
  const std::wstring target = Utf8ToWide(std::getenv("ORVEX_TARGET"));
  const std::wstring other = Utf8ToWide(std::getenv("ORVEX_OTHER_FOLDER"));
  // The shortcut is requested as ".lnk" but looked up below as ".desktop", the name under which it
  // is written.
  const bool on_desktop = CreateShortcut(target, GetDesktopDir() + L"/Orvex.lnk", L"");
  const bool elsewhere = CreateShortcut(target, other + L"/Orvex.lnk", L"");
  // Zeroed, so that a missing file is reported as mode 0 and not as a random value.
  struct stat desktop_st {};
  struct stat other_st {};
  stat((WideToUtf8(GetDesktopDir()) + "/Orvex.desktop").c_str(), &desktop_st);
  stat((WideToUtf8(other) + "/Orvex.desktop").c_str(), &other_st);
  out << on_desktop << " " << std::oct << (desktop_st.st_mode & 0777) << "\n"
      << elsewhere << " " << std::oct << (other_st.st_mode & 0777) << "\n";
}

TEST(SpecialFolders, UserDirectoriesComeFromUserDirsAndDesktopShortcutsAreExecutable) {
  Sandbox sandbox;
  // The folder names differ from the usual English ones, so a correct answer can only come from
  // this file. "Dokumente" is never created, which shows that a folder need not exist to be
  // reported.
  sandbox.File("cfg/user-dirs.dirs",
               "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  sandbox.Folder("home/Schreibtisch");
  sandbox.Folder("menu");
  const std::string target = sandbox.File("opt/Orvex", "#!/bin/sh\n", 0755);
  const std::string report = sandbox.Path("report.txt");
  ASSERT_EQ(RunSelf("/proc/self/exe", "DISABLED_SpecialFoldersChild.Report", {},
                    {"ORVEX_REPORT=" + report, "HOME=" + sandbox.Path("home"),
                     "XDG_CONFIG_HOME=" + sandbox.Path("cfg"), "ORVEX_TARGET=" + target,
                     "ORVEX_OTHER_FOLDER=" + sandbox.Path("menu")}),
            0);
  // The last two lines hold success and octal mode: "1 755" for the shortcut on the desktop and "1
  // 644" for the one in another folder, which gets no execute bits.
  EXPECT_EQ(orvex::testing::ReadFileBytes(report),
            sandbox.Path("home/Schreibtisch") + "\n" + sandbox.Path("home/Dokumente") +
                "\n[]\n[]\n" + sandbox.Path("cfg") + "\n" + "1 755\n1 644\n");
}

}  // namespace
