#pragma once
// Shortcuts are freedesktop Desktop Entries: a shortcut path "X.lnk" is written
// as "X.desktop" beside it. Exec runs the target with the arguments, Path is
// the target's folder, Icon the program's icon. A shortcut written into the
// desktop folder is made executable, as desktops require before they launch it.
#include <string>

namespace orvex::util {

bool CreateShortcut(const std::wstring& target_path, const std::wstring& shortcut_path,
                    const std::wstring& arguments);

// The working folder of a shortcut: the target up to, not including, its last
// "/" or "\"; the whole target when it has none.
std::wstring ShortcutWorkingFolder(const std::wstring& target_path);

// The icon of a shortcut: "<folder>/<title>.png" beside the target when that
// file exists (programs ship their icon as a PNG beside them), else the
// target path itself.
std::wstring ShortcutIcon(const std::wstring& target_path);

}  // namespace orvex::util
