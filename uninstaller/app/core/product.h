#pragma once
// The names that tie the uninstaller to what the installer left behind: the
// registry keys, the programs and the shortcut places.
#include <string>

namespace orvex::uninstaller {

// Under HKEY_CURRENT_USER. The parent belongs to the vendor and stays.
inline const std::wstring kVendorParentKey = L"SOFTWARE\\Damrell, Inc.";
inline const std::wstring kProductKeyName = L"Orvex";
inline const std::wstring kVendorKey = kVendorParentKey + L"\\" + kProductKeyName;

// Under HKEY_LOCAL_MACHINE for a system-wide installation, under
// HKEY_CURRENT_USER for a per-user one.
inline const std::wstring kUninstallKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline const std::wstring kUninstallEntry = kUninstallKey + L"\\" + kProductKeyName;

inline const std::wstring kHostProgram = L"Orvex";
inline const std::wstring kUninstallerProgram = L"Orvex-Uninstaller";

// The shortcut name when the installation names no product.
inline const std::wstring kFallbackDisplayName = L"Lumevo";
inline const std::wstring kShortcutExtension = L".desktop";
// The menu folder that holds the second menu entry.
inline const std::wstring kMenuFolderName = L"Orvex";

}  // namespace orvex::uninstaller
