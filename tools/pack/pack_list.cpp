/*
 * Mounts a package, bare or carried by an executable, in a PackageTable and prints the size and
 * name of each entry.
 */
#include "tools/pack/pack_list.h"

#include <sys/stat.h>

#include <stdexcept>

#include "host/core/package/package_table.h"
#include "host/core/startup/appended_package.h"
#include "host/core/startup/mapped_file.h"

namespace orvex::pack {

void ListPackage(const std::string& path, const std::string& password, std::ostream& out) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw std::runtime_error(path + " is not a file");
  }
  const MappedFile file(path);
  auto bytes = file.Bytes();
  // The order matters: an executable that carries a package is cut down to it, one without is
  // refused, and anything else is mounted from its first byte.
  if (const auto offset = AppendedDataOffset(bytes)) {
    bytes = bytes.subspan(static_cast<std::size_t>(*offset));
  } else if (ExecutableImageEnd(bytes)) {
    throw std::runtime_error(path + " is an executable with no package appended");
  }
  PackageTable table;
  // An empty virtual folder names entries by their bare paths.
  table.Mount("", bytes, password, path);
  for (const auto& entry : table.Entries()) {
    out << entry.Size << "  " << entry.Name << '\n';
  }
}

}  // namespace orvex::pack
