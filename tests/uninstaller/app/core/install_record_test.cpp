// The install record read from real hive files, and its two deletions.
#include "uninstaller/app/core/install_record.h"

#include <gtest/gtest.h>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/app/core/product.h"
#include "uninstaller/util/registry/registry.h"

namespace orvex::uninstaller {
namespace {

namespace util = orvex::util;

// Stores values under the vendor key and the uninstall entry, then checks what ReadInstallRecord
// gathers from them and what the deletions leave behind. The vendor key is per user and supplies
// the folders and the version; the entry supplies the name, publisher and other details and may
// exist machine-wide, per user or both. Without a scope the machine-wide entry goes first, for
// reading as for deleting. With a scope each call keeps to one root, and the vendor key's values
// count just for the installation whose folder it names.
class InstallRecordTest : public RegistrySandbox {
 protected:
  static void WriteEntry(util::HKEY root, const std::wstring& displayName) {
    const util::HKEY key =
        util::OpenOrCreateRegKey(root, kUninstallEntry, util::KEY_ALL_ACCESS, true);
    // A failed assertion leaves this helper but not the calling test, which then goes on to its
    // own checks.
    ASSERT_NE(key, nullptr);
    util::WriteRegString(key, L"Publisher", L"Damrell, Inc.");
    util::WriteRegString(key, L"DisplayName", displayName);
    util::WriteRegString(key, L"DisplayIcon", L"/opt/Orvex/Orvex");
    util::WriteRegString(key, L"InstallDate", L"20260102");
    util::WriteRegString(key, L"UninstallString", L"\"/opt/Orvex/Orvex-Uninstaller\"");
    util::WriteRegString(key, L"UrlInfoAbout", L"https://example.com/");
    util::CloseRegKey(key);
  }
  static bool KeyExists(util::HKEY root, const std::wstring& path) {
    // The last argument is false so that the probe does not create the key it looks for; with
    // true, as in WriteEntry, a check after a deletion would find a key again.
    const util::HKEY key = util::OpenOrCreateRegKey(root, path, util::KEY_READ, false);
    if (key) util::CloseRegKey(key);
    return key != nullptr;
  }
};

TEST_F(InstallRecordTest, ReadsTheVendorKeyAndTheMachineWideEntry) {
  util::WriteUserRegString(kVendorKey, L"InstallLocation", L"/opt/Orvex/");
  util::WriteUserRegString(kVendorKey, L"DocumentLocation", L"/home/u/Documents/Orvex");
  util::WriteUserRegString(kVendorKey, L"DisplayVersion", L"2.4.1");
  WriteEntry(util::HKEY_LOCAL_MACHINE, L"Lumevo Pro");
  // Both entries exist at once, so the name read back tells which root was used: "Lumevo Pro"
  // means the machine-wide one won.
  WriteEntry(util::HKEY_CURRENT_USER, L"the per-user one");

  const InstallRecord record = ReadInstallRecord();
  // Stored with a trailing slash above and read back without it.
  EXPECT_EQ(record.InstallLocation, L"/opt/Orvex");
  EXPECT_EQ(record.DocumentLocation, L"/home/u/Documents/Orvex");
  EXPECT_EQ(record.DisplayVersion, L"2.4.1");
  EXPECT_EQ(record.DisplayName, L"Lumevo Pro");
  EXPECT_EQ(record.Publisher, L"Damrell, Inc.");
  EXPECT_EQ(record.DisplayIcon, L"/opt/Orvex/Orvex");
  EXPECT_EQ(record.InstallDate, L"20260102");
  EXPECT_EQ(record.UninstallString, L"\"/opt/Orvex/Orvex-Uninstaller\"");
  EXPECT_EQ(record.UrlInfoAbout, L"https://example.com/");
}

TEST_F(InstallRecordTest, FallsBackToThePerUserEntryAndReadsEmptyWhenNothingIsThere) {
  // With neither key present the read does not fail; its fields are empty strings.
  EXPECT_EQ(ReadInstallRecord().InstallLocation, L"");
  EXPECT_EQ(ReadInstallRecord().DisplayName, L"");

  WriteEntry(util::HKEY_CURRENT_USER, L"Per User");
  EXPECT_EQ(ReadInstallRecord().DisplayName, L"Per User");
}

TEST_F(InstallRecordTest, NormalisesOneTrailingSlashAndKeepsTheRoot) {
  // One slash is taken off and no more, so "/opt/Orvex//" keeps one. "/" stays whole, because
  // stripping it would leave the empty string that stands for no recorded folder.
  const std::pair<std::wstring, std::wstring> cases[] = {{L"/opt/Orvex/", L"/opt/Orvex"},
                                                         {L"/opt/Orvex", L"/opt/Orvex"},
                                                         {L"/opt/Orvex//", L"/opt/Orvex/"},
                                                         {L"/", L"/"},
                                                         {L"", L""}};
  for (const auto& [stored, expected] : cases) {
    // Each round overwrites the same value, so the read that follows sees just the current case.
    util::WriteUserRegString(kVendorKey, L"InstallLocation", stored);
    EXPECT_EQ(ReadInstallRecord().InstallLocation, expected);
  }
}

TEST_F(InstallRecordTest, DeletesTheEntryWhereItWasFoundAndKeepsTheVendorsKey) {
  util::WriteUserRegString(kVendorKey, L"Storage", L"/srv/data");
  util::SetUserRegFlag(kVendorKey, L"autorun");
  WriteEntry(util::HKEY_LOCAL_MACHINE, L"Machine");
  WriteEntry(util::HKEY_CURRENT_USER, L"User");

  // Three calls walk through the roots: the first removes the machine-wide entry, the second the
  // user's, and the third finds none and returns false.
  EXPECT_TRUE(DeleteUninstallEntry());
  EXPECT_FALSE(KeyExists(util::HKEY_LOCAL_MACHINE, kUninstallEntry));
  EXPECT_TRUE(KeyExists(util::HKEY_CURRENT_USER, kUninstallEntry));
  EXPECT_TRUE(DeleteUninstallEntry());
  EXPECT_FALSE(KeyExists(util::HKEY_CURRENT_USER, kUninstallEntry));
  EXPECT_FALSE(DeleteUninstallEntry());

  EXPECT_TRUE(DeleteVendorKey());
  EXPECT_FALSE(KeyExists(util::HKEY_CURRENT_USER, kVendorKey));
  // The parent key has to outlive its child, since other products may keep their keys under it.
  EXPECT_TRUE(KeyExists(util::HKEY_CURRENT_USER, kVendorParentKey));
  EXPECT_FALSE(DeleteVendorKey());
}

// A user with a per-user installation (written last, so the vendor key names
// it) and a system-wide one: each is read and removed from its own scope.
TEST_F(InstallRecordTest, TwoInstallationsAreReadAndRemovedEachFromItsOwnScope) {
  // Kept without a trailing slash, while the entry below stores it with one, so matching the two
  // must not depend on that slash.
  const std::wstring own = L"/home/u/.local/share/Orvex";
  WriteEntry(util::HKEY_LOCAL_MACHINE, L"Lumevo Star");
  util::WriteRegStringAt(util::HKEY_LOCAL_MACHINE, kUninstallEntry, L"InstallLocation",
                         util::KEY_ALL_ACCESS, L"/opt/Orvex");
  WriteEntry(util::HKEY_CURRENT_USER, L"Lumevo Home");
  util::WriteRegStringAt(util::HKEY_CURRENT_USER, kUninstallEntry, L"InstallLocation",
                         util::KEY_ALL_ACCESS, own + L"/");
  util::WriteUserRegString(kVendorKey, L"InstallLocation", own);
  util::WriteUserRegString(kVendorKey, L"DocumentLocation", L"/home/u/.local/share/com.x");
  util::WriteUserRegString(kVendorKey, L"DisplayVersion", L"2.0");

  struct Case {
    // The path of the running uninstaller; the folder directly holding it is compared with each
    // entry's InstallLocation. /opt/Orvex/sub is therefore no match although it lies below
    // /opt/Orvex.
    std::wstring started;
    InstallScope scope;
  } cases[] = {
      {L"/opt/Orvex/Orvex-Uninstaller", InstallScope::Machine},
      {own + L"/Orvex-Uninstaller", InstallScope::User},
      {L"/opt/Orvex/sub/Orvex-Uninstaller", InstallScope::Machine},  // no entry's: the default
      {L"/tmp/Orvex-Uninstaller", InstallScope::Machine},
  };
  for (const auto& c : cases) EXPECT_EQ(FindInstallScope(c.started), c.scope) << c.started;

  // Here the folder comes from the entry, not from the vendor key, which names the user's
  // installation.
  const InstallRecord machine = ReadInstallRecord(InstallScope::Machine);
  EXPECT_EQ(machine.InstallLocation, L"/opt/Orvex");
  EXPECT_EQ(machine.DisplayName, L"Lumevo Star");
  EXPECT_EQ(machine.DisplayVersion, L"");  // the vendor key describes the other one
  EXPECT_EQ(machine.DocumentLocation, L"");
  const InstallRecord user = ReadInstallRecord(InstallScope::User);
  EXPECT_EQ(user.InstallLocation, own);
  EXPECT_EQ(user.DisplayName, L"Lumevo Home");
  // The vendor key's InstallLocation equals this entry's folder, so its version belongs to this
  // record.
  EXPECT_EQ(user.DisplayVersion, L"2.0");

  // Removing the system-wide one leaves the user's entry and vendor key.
  EXPECT_TRUE(DeleteUninstallEntry(InstallScope::Machine));
  // The key names the user's folder, so a call for /opt/Orvex deletes nothing and returns false.
  EXPECT_FALSE(DeleteVendorKeyOf(L"/opt/Orvex"));
  EXPECT_FALSE(KeyExists(util::HKEY_LOCAL_MACHINE, kUninstallEntry));
  EXPECT_TRUE(KeyExists(util::HKEY_CURRENT_USER, kUninstallEntry));
  EXPECT_TRUE(KeyExists(util::HKEY_CURRENT_USER, kVendorKey));
  // Then the user's own goes with its key.
  EXPECT_TRUE(DeleteUninstallEntry(InstallScope::User));
  // The entry is already gone at this point, so the match rests on the vendor key's own
  // InstallLocation, again with the trailing slash ignored.
  EXPECT_TRUE(DeleteVendorKeyOf(own + L"/"));
  EXPECT_FALSE(KeyExists(util::HKEY_CURRENT_USER, kUninstallEntry));
  EXPECT_FALSE(KeyExists(util::HKEY_CURRENT_USER, kVendorKey));
}

}  // namespace
}  // namespace orvex::uninstaller
