/*
 * Finds, reads and deletes what the registry holds about the installation. The uninstall entry
 * lies under the machine or the user root, as the scope says, while the vendor key is always the
 * current user's and may describe a different installation. FindInstallScope therefore picks the
 * entry by the started program's folder, and the vendor values are used or deleted only when their
 * folder agrees or is not recorded. Folders are compared as text, so both sides go through
 * NormalizeInstallPath first.
 */
#include "uninstaller/app/core/install_record.h"

#include "uninstaller/app/core/product.h"
#include "uninstaller/util/paths/module_paths.h"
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

// The key is deleted by name from its opened parent, so the parent stays. False also when the
// parent cannot be opened with full access.
bool DeleteProductKeyBelow(util::HKEY root, const std::wstring& parent) {
  const util::HKEY key = util::OpenOrCreateRegKey(root, parent, util::KEY_ALL_ACCESS, false);
  if (!key) return false;
  const bool deleted = util::DeleteRegTree(key, kProductKeyName);
  util::CloseRegKey(key);
  return deleted;
}

}  // namespace

// Removes a single slash and leaves "/" alone: "/opt/app/" becomes "/opt/app".
std::wstring NormalizeInstallPath(const std::wstring& path) {
  if (path.size() > 1 && path.back() == L'/') return path.substr(0, path.size() - 1);
  return path;
}

namespace {

util::HKEY RootOf(InstallScope scope) {
  return scope == InstallScope::Machine ? util::HKEY_LOCAL_MACHINE : util::HKEY_CURRENT_USER;
}

// The entry's install folder, normalised; empty when there is no entry.
std::wstring EntryFolder(InstallScope scope) {
  // Read access is enough here, so a user who may not change the machine-wide entry can still be
  // matched to it.
  const util::HKEY entry = util::OpenOrCreateRegKey(
      RootOf(scope), kUninstallKey + L"\\" + kProductKeyName, util::KEY_READ, false);
  if (!entry) return {};
  const std::wstring folder = NormalizeInstallPath(util::ReadRegString(entry, L"InstallLocation"));
  util::CloseRegKey(entry);
  return folder;
}

// Whether the program lies directly in the folder.
bool ProgramIn(const std::wstring& program, const std::wstring& folder) {
  // An empty folder means there is no entry; without this test it would match a program directly
  // in the root, such as "/run.sh", whose folder part is empty as well.
  if (folder.empty() || folder == L"/") return false;
  const size_t slash = program.rfind(L'/');
  return slash != std::wstring::npos && program.substr(0, slash) == folder;
}

}  // namespace

// An absolute first argument wins, because a temporary copy is started with the installed
// program's path and its own location would match no entry.
std::wstring StartedProgram() {
  const std::wstring argument = util::GetFirstCommandArg();
  if (!argument.empty() && argument[0] == L'/') return argument;
  return util::GetModulePath();
}

InstallScope FindInstallScope(const std::wstring& startedProgram) {
  for (const InstallScope scope : {InstallScope::Machine, InstallScope::User}) {
    if (ProgramIn(startedProgram, EntryFolder(scope))) return scope;
  }
  // No entry names the program's folder, so access decides: the machine scope if its entry opens
  // with full rights, else the user scope, even when no entry exists there.
  if (const util::HKEY entry = OpenUninstallEntry(util::HKEY_LOCAL_MACHINE)) {
    util::CloseRegKey(entry);
    return InstallScope::Machine;
  }
  return InstallScope::User;
}

InstallRecord ReadInstallRecord(InstallScope scope) {
  InstallRecord record;
  record.Scope = scope;
  const std::wstring vendorFolder =
      NormalizeInstallPath(util::ReadUserRegString(kVendorKey, L"InstallLocation"));
  const util::HKEY entry = OpenUninstallEntry(RootOf(scope));
  if (entry) {
    record.Publisher = util::ReadRegString(entry, L"Publisher");
    record.DisplayName = util::ReadRegString(entry, L"DisplayName");
    record.DisplayIcon = util::ReadRegString(entry, L"DisplayIcon");
    record.InstallDate = util::ReadRegString(entry, L"InstallDate");
    record.InstallLocation = NormalizeInstallPath(util::ReadRegString(entry, L"InstallLocation"));
    record.UninstallString = util::ReadRegString(entry, L"UninstallString");
    record.UrlInfoAbout = util::ReadRegString(entry, L"UrlInfoAbout");
    util::CloseRegKey(entry);
  }
  // Must come before the comparison below: without an entry the vendor folder becomes the install
  // folder, and the two then agree.
  if (record.InstallLocation.empty()) record.InstallLocation = vendorFolder;
  // With "/opt/app" in the entry and "/home/u/app" in the vendor key, version and document folder
  // stay empty, as they belong to the other installation.
  if (vendorFolder.empty() || vendorFolder == record.InstallLocation) {
    record.DisplayVersion = util::ReadUserRegString(kVendorKey, L"DisplayVersion");
    record.DocumentLocation =
        NormalizeInstallPath(util::ReadUserRegString(kVendorKey, L"DocumentLocation"));
  }
  return record;
}

InstallRecord ReadInstallRecord() { return ReadInstallRecord(FindInstallScope(StartedProgram())); }

bool DeleteUninstallEntry(InstallScope scope) {
  return DeleteProductKeyBelow(RootOf(scope), kUninstallKey);
}

// A vendor key without a folder counts as this installation's and is deleted.
bool DeleteVendorKeyOf(const std::wstring& installFolder) {
  const std::wstring recorded =
      NormalizeInstallPath(util::ReadUserRegString(kVendorKey, L"InstallLocation"));
  if (!recorded.empty() && recorded != NormalizeInstallPath(installFolder)) return false;
  return DeleteVendorKey();
}

bool DeleteUninstallEntry() {
  // Once the machine entry opens, its deletion alone gives the result; the user's entry is left
  // even if that fails.
  if (const util::HKEY entry = OpenUninstallEntry(util::HKEY_LOCAL_MACHINE)) {
    util::CloseRegKey(entry);
    return DeleteProductKeyBelow(util::HKEY_LOCAL_MACHINE, kUninstallKey);
  }
  return DeleteProductKeyBelow(util::HKEY_CURRENT_USER, kUninstallKey);
}

bool DeleteVendorKey() { return DeleteProductKeyBelow(util::HKEY_CURRENT_USER, kVendorParentKey); }

}  // namespace orvex::uninstaller
