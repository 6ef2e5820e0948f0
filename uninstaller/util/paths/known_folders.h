#pragma once
// The shell's special folders, mapped to their Linux places. A folder with no
// Linux counterpart, a shell folder without a path, or a user directory that
// is not configured answers the empty text. A missing folder is not created.
#include <string>

namespace orvex::util {

std::wstring GetAppDataDir();          // $XDG_CONFIG_HOME
std::wstring GetDocumentsDir();        // XDG_DOCUMENTS_DIR
std::wstring GetCommonDocumentsDir();  // XDG_PUBLICSHARE_DIR
std::wstring GetWindowsDir();          // "/"
std::wstring GetDesktopDir();          // XDG_DESKTOP_DIR
std::wstring GetCommonProgramsDir();   // /usr/local/share/applications

// Any folder of the known-folder table by its older numeric code (CSIDL) or
// by its GUID text (braces, any letter case). Not cached.
std::wstring GetSpecialFolderPath(int csidl);
std::wstring GetKnownFolderPath(const std::wstring& guid);

// CSIDL codes used by the named getters above.
enum : int {
  kCsidlPersonal = 5,
  kCsidlDesktopDirectory = 16,
  kCsidlCommonPrograms = 23,
  kCsidlAppData = 26,
  kCsidlWindows = 36,
  kCsidlCommonDocuments = 46,
};

}  // namespace orvex::util
