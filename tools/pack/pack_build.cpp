#include "tools/pack/pack_build.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace orvex::pack {
namespace fs = std::filesystem;
namespace {

constexpr long long kFallbackTimestamp = 946684800;  // 2000-01-01 00:00:00 UTC
constexpr std::size_t kCopyBlock = 1 << 20;

struct ArchiveWriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

struct SourceFile {
  std::string RelativePath;  // "/"-separated
  fs::path Path;
};

std::vector<SourceFile> CollectFiles(const BuildOptions& options) {
  const fs::path root = fs::path(options.SourceFolder);
  if (!fs::is_directory(root)) throw std::runtime_error(options.SourceFolder + " is not a folder");
  std::error_code ignored;
  const fs::path output = fs::weakly_canonical(options.OutputFile, ignored);
  std::vector<SourceFile> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_regular_file()) continue;  // follows links to files
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (std::find(options.Excludes.begin(), options.Excludes.end(), relative) !=
        options.Excludes.end()) {
      continue;
    }
    // A package written inside the folder it packs must not swallow itself.
    const fs::path canonical = fs::weakly_canonical(it->path(), ignored);
    if (canonical == output || canonical.string().rfind(output.string() + ".tmp", 0) == 0) continue;
    files.push_back({relative, it->path()});
  }
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) {
    return a.RelativePath < b.RelativePath;
  });
  return files;
}

void Check(archive* a, int result, const std::string& what) {
  if (result < ARCHIVE_WARN) {
    const char* text = archive_error_string(a);
    const int number = archive_errno(a);
    throw std::runtime_error(what + ": " +
                             (text != nullptr && *text != '\0' ? std::string(text)
                              : number > 0                     ? std::strerror(number)
                                           : std::string("the archive writer gave no reason")));
  }
}

void AddFile(archive* a, const SourceFile& file, long long timestamp) {
  std::ifstream in(file.Path, std::ios::binary);
  if (!in)
    throw std::runtime_error("Cannot read " + file.Path.string() + ": " + std::strerror(errno));
  const auto size = fs::file_size(file.Path);
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname_utf8(entry.get(), file.RelativePath.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  archive_entry_set_mtime(entry.get(), static_cast<time_t>(timestamp), 0);
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);
  Check(a, archive_write_header(a, entry.get()), "Cannot add " + file.RelativePath);
  std::vector<char> block(kCopyBlock);
  std::uintmax_t written = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    const la_ssize_t put = archive_write_data(a, block.data(), got);
    if (put < 0) Check(a, static_cast<int>(put), "Cannot add " + file.RelativePath);
    written += got;
  }
  if (in.bad() || written != size) {
    throw std::runtime_error("Cannot read " + file.Path.string() + " completely");
  }
  Check(a, archive_write_finish_entry(a), "Cannot add " + file.RelativePath);
}

}  // namespace

long long DefaultPackageTimestamp() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return kFallbackTimestamp;
  long long value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc{} || stop != end || value < 0) {
    throw std::runtime_error(std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + text);
  }
  return value;
}

void BuildPackage(const BuildOptions& options) {
  const auto files = CollectFiles(options);
  const std::string temporary = options.OutputFile + ".tmp";
  std::unique_ptr<archive, ArchiveWriteFree> writer(archive_write_new());
  archive* a = writer.get();
  Check(a, archive_write_set_format_zip(a), "Cannot write " + options.OutputFile + " as ZIP");
  Check(a, archive_write_set_options(a, "zip:compression=deflate"),
        "Cannot write " + options.OutputFile + " as ZIP");
  Check(a, archive_write_open_filename(a, temporary.c_str()), "Cannot create " + temporary);
  try {
    for (const auto& file : files) AddFile(a, file, options.Timestamp);
    Check(a, archive_write_close(a), "Cannot finish " + temporary);
  } catch (...) {
    writer.reset();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
  writer.reset();
  std::error_code error;
  fs::rename(temporary, options.OutputFile, error);
  if (error) {
    fs::remove(temporary, error);
    throw std::runtime_error("Cannot write " + options.OutputFile + ": " + error.message());
  }
}

}  // namespace orvex::pack
