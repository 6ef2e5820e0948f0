// The install record read from real hive files, and its two deletions.
#include "uninstaller/app/core/install_record.h"

#include <gtest/gtest.h>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/app/core/product.h"
#include "uninstaller/util/registry/registry.h"

namespace orvex::uninstaller {
namespace {

namespace util = orvex::util;

class InstallRecordTest : public RegistrySandbox {
 protected:
  static void WriteEntry(util::HKEY root, const std::wstring& displayName) {
    const util::HKEY key =
        util::OpenOrCreateRegKey(root, kUninstallEntry, util::KEY_ALL_ACCESS, true);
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
  WriteEntry(util::HKEY_CURRENT_USER, L"the per-user one");

  const InstallRecord record = ReadInstallRecord();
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
  EXPECT_EQ(ReadInstallRecord().InstallLocation, L"");
  EXPECT_EQ(ReadInstallRecord().DisplayName, L"");

  WriteEntry(util::HKEY_CURRENT_USER, L"Per User");
  EXPECT_EQ(ReadInstallRecord().DisplayName, L"Per User");
}

TEST_F(InstallRecordTest, NormalisesOneTrailingSlashAndKeepsTheRoot) {
  const std::pair<std::wstring, std::wstring> cases[] = {{L"/opt/Orvex/", L"/opt/Orvex"},
                                                         {L"/opt/Orvex", L"/opt/Orvex"},
                                                         {L"/opt/Orvex//", L"/opt/Orvex/"},
                                                         {L"/", L"/"},
                                                         {L"", L""}};
  for (const auto& [stored, expected] : cases) {
    util::WriteUserRegString(kVendorKey, L"InstallLocation", stored);
    EXPECT_EQ(ReadInstallRecord().InstallLocation, expected);
  }
}

TEST_F(InstallRecordTest, DeletesTheEntryWhereItWasFoundAndKeepsTheVendorsKey) {
  util::WriteUserRegString(kVendorKey, L"Storage", L"/srv/data");
  util::SetUserRegFlag(kVendorKey, L"autorun");
  WriteEntry(util::HKEY_LOCAL_MACHINE, L"Machine");
  WriteEntry(util::HKEY_CURRENT_USER, L"User");

  EXPECT_TRUE(DeleteUninstallEntry());
  EXPECT_FALSE(KeyExists(util::HKEY_LOCAL_MACHINE, kUninstallEntry));
  EXPECT_TRUE(KeyExists(util::HKEY_CURRENT_USER, kUninstallEntry));
  EXPECT_TRUE(DeleteUninstallEntry());
  EXPECT_FALSE(KeyExists(util::HKEY_CURRENT_USER, kUninstallEntry));
  EXPECT_FALSE(DeleteUninstallEntry());

  EXPECT_TRUE(DeleteVendorKey());
  EXPECT_FALSE(KeyExists(util::HKEY_CURRENT_USER, kVendorKey));
  EXPECT_TRUE(KeyExists(util::HKEY_CURRENT_USER, kVendorParentKey));
  EXPECT_FALSE(DeleteVendorKey());
}

}  // namespace
}  // namespace orvex::uninstaller
