/*
 * Decides whether the storage folder named in the registry has contents, by listing its top level
 * without descending.
 */
#include "uninstaller/app/core/storage_check.h"

#include <sys/stat.h>

#include <vector>

#include "uninstaller/app/core/product.h"
#include "uninstaller/util/files/listing.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/registry/registry.h"

namespace orvex::uninstaller {

bool StorageFolderHoldsData(const std::wstring& folder) {
  if (folder.empty()) return false;
  struct stat st {};
  // stat follows links, so a link to a folder is examined as that folder, while a dangling one
  // fails here and gives false.
  if (::stat(orvex::util::ToOsPath(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  std::vector<std::wstring> folders;
  std::vector<std::wstring> files;
  orvex::util::ListDirectory(folder, folders, files);
  return !folders.empty() || !files.empty();
}

bool StorageNeedsWarning() {
  return StorageFolderHoldsData(orvex::util::ReadUserRegString(kVendorKey, L"Storage"));
}

}  // namespace orvex::uninstaller
