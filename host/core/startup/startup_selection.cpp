#include "host/core/startup/startup_selection.h"

#include "host/core/browser/package_uri.h"

#include <sys/stat.h>

#include "host/core/log/log.h"
#include "host/core/startup/appended_package.h"
#include "host/core/startup/file_bytes.h"
#include "host/core/startup/resource_folder.h"
#include "host/core/text/outside_json.h"

namespace orvex {
namespace {

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A description over the size limit is refused before it is read, so a huge
// file costs nothing; the parser checks again whatever the source.
std::vector<std::uint8_t> ReadLooseDescription(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 &&
      static_cast<std::uint64_t>(info.st_size) > kMaxOutsideJsonBytes) {
    throw OutsideJsonLimitError(std::string(kPreloadFileName) + " is larger than the limit of " +
                                std::to_string(kMaxOutsideJsonBytes) + " bytes");
  }
  return ReadFileBytes(path);
}

// The description's bytes: a file read from disk, or a package entry.
struct DescriptionSource {
  std::vector<std::uint8_t> FileBytes;
  VFStream Entry;
  bool Found = false;
  // The package entry is encrypted and the password did not open it.
  bool Locked = false;
  std::string PackageName;
  std::string FileName;       // the description's name, for messages
  bool GivenPackage = false;  // a package file the user named
  std::span<const std::uint8_t> Bytes() const {
    return Entry ? std::span<const std::uint8_t>(*Entry) : std::span<const std::uint8_t>(FileBytes);
  }
};

// A package file run directly (`Orvex --app my.pkg`), mounted as the
// resource folder's app.pkg would be, so its addresses are a product's.
void SelectGivenPackage(const std::string& resource, const std::string& packageFile,
                        const std::string& password, PackageTable& table, StartupResult& result,
                        DescriptionSource& description) {
  const std::string package = resource + std::string(kAppPackageName);
  const std::string entryName = package + "/" + std::string(kPreloadFileName);
  result.Mode = LoadMode::PackageFile;
  table.Mount(package, ReadFileBytes(packageFile), password);
  description.Entry = table.GetVFStream(entryName);
  description.Found = description.Entry != nullptr;
  description.Locked = table.IsLocked(entryName);
  description.PackageName = packageFile;
  description.FileName = packageFile + ": " + std::string(kPreloadFileName);
  description.GivenPackage = true;
}

void Select(const std::string& resource, const std::string& programPath,
            const std::string& password, PackageTable* table, StartupResult& result,
            DescriptionSource& description) {
  const std::string loose = resource + std::string(kPreloadFileName);
  if (FileExists(loose)) {
    result.Mode = LoadMode::LooseFiles;
    description.FileBytes = ReadLooseDescription(loose);
    description.Found = true;
    description.FileName = loose;
    return;
  }
  if (table == nullptr) return;
  const std::string package = resource + std::string(kAppPackageName);
  const std::string entryName = package + "/" + std::string(kPreloadFileName);
  if (table->MountFile(package, password)) {
    description.Entry = table->GetVFStream(entryName);
    description.FileName = entryName;
    if (description.Entry) {
      result.Mode = LoadMode::PackageFile;
      description.Found = true;
      description.Locked = table->IsLocked(entryName);
      description.PackageName = package;
      return;
    }
  }
  // The appended bytes live only for the mount: a ZIP package is kept by the
  // table in a copy of its own (its entries are read from it when first
  // needed), any other is unpacked whole.
  if (const auto appended = FindAppendedPackage(programPath)) {
    result.Mode = LoadMode::AppendedPackage;
    table->Mount(package, *appended, password);
    description.Entry = table->GetVFStream(entryName);
    description.Found = description.Entry != nullptr;
    description.FileName =
        std::string(kPreloadFileName) + " of the package appended to " + programPath;
    description.Locked = table->IsLocked(entryName);
    description.PackageName = "appended to " + programPath;
  }
}

// What a newcomer needs to fix a description the host refused: the file,
// and the line, column and reason, or where a description was looked for.
std::string DescribeMissingConfig(const std::string& resource, bool packagesTried,
                                  const DescriptionSource& description) {
  if (!description.Found && description.GivenPackage) {
    return description.PackageName + " holds no " + std::string(kPreloadFileName) +
           " at its top level";
  }
  if (!description.Found) {
    return "No " + std::string(kPreloadFileName) + " in " + resource +
           (packagesTried ? " nor in a package there or appended to the program" : "");
  }
  const auto bytes = description.Bytes();
  const std::string problem = PreloadConfigProblem(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return description.FileName + ": " + problem;
}

// `table` null: loose files only.
StartupResult SelectIn(const std::string& resource, const std::string& programPath,
                       const std::string& password, PackageTable* table,
                       const std::string& packageFile = {}) {
  StartupResult result;
  try {
    DescriptionSource description;
    if (!packageFile.empty() && table != nullptr)
      SelectGivenPackage(resource, packageFile, password, *table, result, description);
    else
      Select(resource, programPath, password, table, result, description);
    OutputDebugFmt("LoadMode : %d", static_cast<int>(result.Mode));
    if (description.Locked) {
      // Without this the user would read that the description is broken,
      // when only the password is.
      result.Failure = StartupFailure::PackageError;
      result.FailureText = "The package " + description.PackageName +
                           " is encrypted and its password is missing or wrong";
      return result;
    }
    const auto config = description.Found ? ParsePreloadConfig(description.Bytes()) : std::nullopt;
    if (!config) {
      result.Failure = StartupFailure::PreloadFailed;
      result.FailureText = std::string(kPreloadFailedText) + "\n" +
                           DescribeMissingConfig(resource, table != nullptr, description);
      return result;
    }
    result.Config = *config;
    // Single-page applications route with a query or a fragment; those are
    // no part of the file's name, so the address becomes a package URL.
    const auto [page, route] = SplitQueryAndFragment(config->Url);
    const std::string base = result.Mode == LoadMode::LooseFiles
                                 ? resource
                                 : resource + std::string(kAppPackageName) + "/";
    const std::string path = base + std::string(page);
    if (config->ServeAtRoot) {
      result.RootFolder = base;
      result.Address = PathToPackageUriUnder(base, path) + std::string(route);
    } else {
      result.Address = route.empty() ? path : PathToPackageUri(path) + std::string(route);
    }
  } catch (const PackageError& e) {
    result.Failure = StartupFailure::PackageError;
    result.FailureText = e.what();
  } catch (const std::exception& e) {
    result.Failure = StartupFailure::PreloadException;
    result.FailureText = std::string(kPreloadExceptionPrefix) + e.what();
  }
  return result;
}

}  // namespace

StartupResult SelectAndMount(const std::string& programPath, const std::string& password,
                             PackageTable& table) {
  return SelectIn(ResourceFolderOf(programPath), programPath, password, &table);
}

StartupResult SelectLooseFolder(const std::string& folder) {
  return SelectIn(folder, std::string(), std::string(), nullptr);
}

StartupResult SelectPackageFile(const std::string& folder, const std::string& packageFile,
                                const std::string& password, PackageTable& table) {
  return SelectIn(folder, std::string(), password, &table, packageFile);
}

}  // namespace orvex
