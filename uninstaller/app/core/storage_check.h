#pragma once
// The warning before a removal while the product's storage folder holds data.
#include <string>

namespace orvex::uninstaller {

// True when the path names an existing folder with at least one entry directly
// inside it (a file, a folder or a link). A missing, non-folder or empty path
// gives false.
bool StorageFolderHoldsData(const std::wstring& folder);

// The vendor key's "Storage" value, checked as above.
bool StorageNeedsWarning();

}  // namespace orvex::uninstaller
