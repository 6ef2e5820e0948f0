/*
 * Packs a folder into a deflated ZIP with sorted entries, one fixed mode and owner, and one given
 * time. BuildPackage has CollectFiles apply the exclude rules, then passes each file to
 * ReleasePreload, which either yields changed text for AddText or leaves the file to AddFile. Both
 * begin with AddEntryHeader and end by finishing the entry, and Check turns libarchive's failures
 * into exceptions. The report is filled along the way by CollectFiles and ReleasePreload. The
 * archive must be closed before it is renamed to its final name.
 */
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
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "tools/pack/pack_excludes.h"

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

// The last matching rule decides, so the order here is a ranking: the defaults give way to the
// ignore file, and both give way to the patterns in options.Excludes.
ExcludeRules RulesFor(const BuildOptions& options, const fs::path& root) {
  ExcludeRules rules = options.Everything ? ExcludeRules() : ExcludeRules::Defaults();
  const fs::path ignoreFile = root / kIgnoreFileName;
  if (!options.Everything && fs::is_regular_file(ignoreFile)) {
    std::ifstream in(ignoreFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened has failed without reaching its end, and throws. An empty
    // one passes and adds no rules.
    if (!in && !in.eof()) throw std::runtime_error("Cannot read " + ignoreFile.string());
    rules.AddLines(text.str());
  }
  for (const std::string& pattern : options.Excludes) rules.Add(pattern);
  return rules;
}

std::vector<SourceFile> CollectFiles(const BuildOptions& options, BuildReport& report) {
  const fs::path root = fs::path(options.SourceFolder);
  if (!fs::is_directory(root)) throw std::runtime_error(options.SourceFolder + " is not a folder");
  const ExcludeRules rules = RulesFor(options, root);
  std::error_code ignored;
  // Canonical paths make two spellings of the same file compare equal; the weak form is needed
  // because the output may not exist yet.
  const fs::path output = fs::weakly_canonical(options.OutputFile, ignored);
  std::vector<SourceFile> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // A link to a folder counts as a folder here, but the iterator does not descend into it, so
    // nothing below the link is packed.
    const bool folder = it->is_directory();
    if (!folder && !it->is_regular_file()) continue;  // follows links to files
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (rules.Excludes(relative, folder)) {
      // A folder left out is not even walked: node_modules can hold more
      // files than the application.
      if (folder) it.disable_recursion_pending();
      report.LeftOut.push_back(folder ? relative + "/" : relative);
      continue;
    }
    if (folder) continue;
    // A package written inside the folder it packs must not swallow itself.
    const fs::path canonical = fs::weakly_canonical(it->path(), ignored);
    // The prefix test also skips a leftover such as out.zip.tmp. Files skipped here do not appear
    // in LeftOut.
    if (canonical == output || canonical.string().rfind(output.string() + ".tmp", 0) == 0) continue;
    files.push_back({relative, it->path()});
  }
  std::sort(report.LeftOut.begin(), report.LeftOut.end());
  // Directory order differs between file systems; comparing the paths byte by byte gives the same
  // entry order everywhere, whatever the locale.
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) {
    return a.RelativePath < b.RelativePath;
  });
  return files;
}

// Libarchive's codes fall as the trouble grows (OK, WARN, FAILED, FATAL), so a warning passes and
// only what lies below it throws. The message uses the library's text, else the error number, else
// a fixed phrase.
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

// preload.json as packed: "Debug" off unless the author keeps it. nullopt
// when the file is packed as it is.
std::optional<std::string> ReleasePreload(const SourceFile& file, const BuildOptions& options,
                                          BuildReport& report) {
  // Only the file at the top of the folder qualifies: "sub/preload.json" is packed unchanged.
  if (options.KeepDebug || file.RelativePath != "preload.json") return std::nullopt;
  std::ifstream in(file.Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, broken JSON yields a discarded value, which is not an object and so
  // leaves through the next test. The ordered type keeps the author's key order when the text is
  // written out again.
  auto json = nlohmann::ordered_json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;  // the host names the fault at start-up
  const auto debug = json.find("Debug");
  // Only a boolean true is changed. A missing key, false or the string "true" leaves the file to
  // be packed byte for byte, without the reformatting that dump brings.
  if (debug == json.end() || !debug->is_boolean() || !debug->get<bool>()) return std::nullopt;
  *debug = false;
  report.DebugTurnedOff = true;
  return json.dump(2) + "\n";
}

// The size goes into the header ahead of the data, so callers must know it before they write. The
// source file's own mode, owner and time are not recorded, since they would make the package
// differ from one checkout to another.
void AddEntryHeader(archive* a, const std::string& relativePath, std::uintmax_t size,
                    long long timestamp) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname_utf8(entry.get(), relativePath.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  archive_entry_set_mtime(entry.get(), static_cast<time_t>(timestamp), 0);
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);
  Check(a, archive_write_header(a, entry.get()), "Cannot add " + relativePath);
}

void AddText(archive* a, const std::string& relativePath, const std::string& text,
             long long timestamp) {
  AddEntryHeader(a, relativePath, text.size(), timestamp);
  const la_ssize_t put = archive_write_data(a, text.data(), text.size());
  // A negative count is really a libarchive status code, which is why Check can judge it.
  if (put < 0) Check(a, static_cast<int>(put), "Cannot add " + relativePath);
  Check(a, archive_write_finish_entry(a), "Cannot add " + relativePath);
}

void AddFile(archive* a, const SourceFile& file, long long timestamp) {
  std::ifstream in(file.Path, std::ios::binary);
  if (!in)
    throw std::runtime_error("Cannot read " + file.Path.string() + ": " + std::strerror(errno));
  const auto size = fs::file_size(file.Path);
  AddEntryHeader(a, file.RelativePath, size, timestamp);
  std::vector<char> block(kCopyBlock);
  std::uintmax_t written = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // still count: 2.5 MiB arrives as 1, 1 and 0.5 MiB. A file of exactly 2 MiB ends here with a
    // read of 0.
    if (got == 0) break;
    const la_ssize_t put = archive_write_data(a, block.data(), got);
    if (put < 0) Check(a, static_cast<int>(put), "Cannot add " + file.RelativePath);
    written += got;
  }
  // The header already promises `size` bytes. A file that shrank or grew since it was measured,
  // say 90 bytes read where 100 were announced, must not become an entry.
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
  // from_chars stops at the first character it cannot use, so "12x" fails on `stop`; a value too
  // large for long long fails on `error`. An empty variable was already treated as unset.
  if (error != std::errc{} || stop != end || value < 0) {
    throw std::runtime_error(std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + text);
  }
  return value;
}

BuildReport BuildPackage(const BuildOptions& options) {
  BuildReport report;
  // Collecting comes before the temporary file is created, so a bad folder or an unreadable ignore
  // file leaves nothing behind.
  const auto files = CollectFiles(options, report);
  const std::string temporary = options.OutputFile + ".tmp";
  std::unique_ptr<archive, ArchiveWriteFree> writer(archive_write_new());
  archive* a = writer.get();
  Check(a, archive_write_set_format_zip(a), "Cannot write " + options.OutputFile + " as ZIP");
  Check(a, archive_write_set_options(a, "zip:compression=deflate"),
        "Cannot write " + options.OutputFile + " as ZIP");
  Check(a, archive_write_open_filename(a, temporary.c_str()), "Cannot create " + temporary);
  try {
    for (const auto& file : files) {
      if (const auto released = ReleasePreload(file, options, report))
        AddText(a, file.RelativePath, *released, options.Timestamp);
      else
        AddFile(a, file, options.Timestamp);
    }
    // Closing writes the ZIP's central directory and can still fail. It is done explicitly because
    // the deleter discards the result of archive_write_free.
    Check(a, archive_write_close(a), "Cannot finish " + temporary);
  } catch (...) {
    // Freeing the writer closes its file, so the removal comes after the last possible write.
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
  return report;
}

}  // namespace orvex::pack
