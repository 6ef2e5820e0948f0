#pragma once
// The install record: what an installation wrote into the registry, read once
// when the main window opens, and its two deletions at the end of a removal.
#include <string>

namespace orvex::uninstaller {

// Where an installation's uninstall entry lives: the machine hive (a
// system-wide installation) or the current user's (a per-user one).
enum class InstallScope { Machine, User };

struct InstallRecord {
  InstallScope Scope = InstallScope::User;
  std::wstring Publisher;
  std::wstring DisplayName;
  std::wstring DisplayIcon;
  std::wstring DisplayVersion;
  std::wstring InstallDate;
  std::wstring InstallLocation;   // normalised (NormalizeInstallPath)
  std::wstring DocumentLocation;  // normalised
  std::wstring UninstallString;
  std::wstring UrlInfoAbout;
};

// One trailing "/" dropped, so "/opt/Orvex/" and "/opt/Orvex" are the same
// folder; "/" stays "/" so that a record naming the root is seen as such and
// refused, rather than turned into "no folder".
std::wstring NormalizeInstallPath(const std::wstring& path);

// The scope of the installation being removed. A per-user and a system-wide
// installation may both be there: the one whose uninstall entry records the
// folder of `startedProgram` (the installed uninstaller the user started) is
// meant. Otherwise the machine-wide entry when it opens with full access,
// else the current user's.
InstallScope FindInstallScope(const std::wstring& startedProgram);

// The installed uninstaller this process stands for: the first argument of a
// temporary copy, else the program itself.
std::wstring StartedProgram();

// The whole record from one scope: the uninstall entry of that scope, its
// "InstallLocation" the install folder (the vendor key's when the entry has
// none). The vendor key's values count only when they describe that folder:
// another installation of the user's may have written them last.
InstallRecord ReadInstallRecord(InstallScope scope);
// The record of the installation the started program belongs to.
InstallRecord ReadInstallRecord();

// Deletes the uninstall entry of that scope only.
bool DeleteUninstallEntry(InstallScope scope);
// Deletes the uninstall entry where the unscoped search finds one: the
// machine-wide one when it can be opened, else the current user's.
bool DeleteUninstallEntry();

// Deletes the product's key under the vendor's; the vendor's key stays.
bool DeleteVendorKey();
// Deletes it only when it describes the removed folder (or names no folder),
// so that removing one installation keeps another's key.
bool DeleteVendorKeyOf(const std::wstring& installFolder);

}  // namespace orvex::uninstaller
