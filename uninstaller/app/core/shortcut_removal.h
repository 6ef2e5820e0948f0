#pragma once
// Removing the shortcuts an installation made: the desktop entry on the
// user's desktop and the menu entries.
#include <string>

namespace orvex::uninstaller {

// The display name, or the fallback product name when it is empty.
std::wstring ShortcutName(const std::wstring& displayName);

// Deletes every file directly in the desktop folder whose name ends in
// ".desktop" and either contains "Lumevo.desktop" or contains the name
// (ShortcutName). Folders and other files are never touched; a link is
// removed, never followed. The number of files deleted.
int RemoveDesktopShortcuts(const std::wstring& desktopFolder, const std::wstring& displayName);

// Deletes the entry "<name>.desktop" in the menu folder (a file or link, never
// a folder) and the menu folder's "Orvex" folder with everything in it. A name
// holding "/" could reach outside the folder and names no entry.
void RemoveStartMenuEntries(const std::wstring& programsFolder, const std::wstring& displayName);

}  // namespace orvex::uninstaller
