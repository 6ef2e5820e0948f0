#include "uninstaller/app/core/install_record.h"

#include "uninstaller/app/core/product.h"
#include "uninstaller/util/registry/registry.h"

namespace orvex::uninstaller {

namespace util = orvex::util;

namespace {

// Full access as the original asks: a user who cannot write the machine hive
// cannot open its entry this way, and finds their own entry instead.
util::HKEY OpenUninstallEntry(util::HKEY root) {
  return util::OpenOrCreateRegKey(root, kUninstallKey + L"\\" + kProductKeyName,
                                  util::KEY_ALL_ACCESS, false);
}

bool DeleteProductKeyBelow(util::HKEY root, const std::wstring& parent) {
  const util::HKEY key = util::OpenOrCreateRegKey(root, parent, util::KEY_ALL_ACCESS, false);
  if (!key) return false;
  const bool deleted = util::DeleteRegTree(key, kProductKeyName);
  util::CloseRegKey(key);
  return deleted;
}

}  // namespace

std::wstring NormalizeInstallPath(const std::wstring& path) {
  if (path.size() > 1 && path.back() == L'/') return path.substr(0, path.size() - 1);
  return path;
}

InstallRecord ReadInstallRecord() {
  InstallRecord record;
  record.DisplayVersion = util::ReadUserRegString(kVendorKey, L"DisplayVersion");
  record.InstallLocation =
      NormalizeInstallPath(util::ReadUserRegString(kVendorKey, L"InstallLocation"));
  record.DocumentLocation =
      NormalizeInstallPath(util::ReadUserRegString(kVendorKey, L"DocumentLocation"));

  util::HKEY entry = OpenUninstallEntry(util::HKEY_LOCAL_MACHINE);
  if (!entry) entry = OpenUninstallEntry(util::HKEY_CURRENT_USER);
  if (!entry) return record;
  record.Publisher = util::ReadRegString(entry, L"Publisher");
  record.DisplayName = util::ReadRegString(entry, L"DisplayName");
  record.DisplayIcon = util::ReadRegString(entry, L"DisplayIcon");
  record.InstallDate = util::ReadRegString(entry, L"InstallDate");
  record.UninstallString = util::ReadRegString(entry, L"UninstallString");
  record.UrlInfoAbout = util::ReadRegString(entry, L"UrlInfoAbout");
  util::CloseRegKey(entry);
  return record;
}

bool DeleteUninstallEntry() {
  if (const util::HKEY entry = OpenUninstallEntry(util::HKEY_LOCAL_MACHINE)) {
    util::CloseRegKey(entry);
    return DeleteProductKeyBelow(util::HKEY_LOCAL_MACHINE, kUninstallKey);
  }
  return DeleteProductKeyBelow(util::HKEY_CURRENT_USER, kUninstallKey);
}

bool DeleteVendorKey() { return DeleteProductKeyBelow(util::HKEY_CURRENT_USER, kVendorParentKey); }

}  // namespace orvex::uninstaller
