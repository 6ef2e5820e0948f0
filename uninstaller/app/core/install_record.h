#pragma once
// The install record: what an installation wrote into the registry, read once
// when the main window opens, and its two deletions at the end of a removal.
#include <string>

namespace orvex::uninstaller {

struct InstallRecord {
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

// The vendor key's values under HKEY_CURRENT_USER, and the uninstall entry:
// the machine-wide one, else the current user's (a per-user installation).
InstallRecord ReadInstallRecord();

// Deletes the uninstall entry where ReadInstallRecord finds it: the
// machine-wide one when it can be opened, else the current user's.
bool DeleteUninstallEntry();

// Deletes the product's key under the vendor's; the vendor's key stays.
bool DeleteVendorKey();

}  // namespace orvex::uninstaller
