#pragma once
// Known folders named by their GUID text, as pages ask for them, and where
// each one is on a Linux desktop. Folders with no Linux counterpart (empty
// cells, and virtual folders such as the control panel) answer the empty text.
#include <functional>
#include <string>
#include <string_view>

namespace orvex::system {

struct KnownFolder {
  const char* name;
  const char* guid;         // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
  int csidl;                // the older folder code, -1 for folders that have none
  const char* linuxFolder;  // an absolute path, "$XDG_..._HOME" or "$HOME" (with an
                            // optional "/rest"), an "XDG_..._DIR" name, "(virtual:
                            // none)", or empty
};

// The GUID text in braces in upper case. Throws std::invalid_argument for text
// in any other form.
std::string NormalizeGuidText(std::string_view text);

// The table row of a normalised GUID, or none.
const KnownFolder* FindKnownFolder(std::string_view normalizedGuid);

// Where the desktop keeps the user's folders.
struct FolderBases {
  std::string home, configHome, dataHome, cacheHome;
  // The folder of an "XDG_..._DIR" name (XDG_DESKTOP_DIR ...), empty when
  // the user has none.
  std::function<std::string(std::string_view xdgName)> userDir;
};

std::string ResolveKnownFolder(const KnownFolder& folder, const FolderBases& bases);

}  // namespace orvex::system
