/*
 * Builds archives in memory with libarchive and moves byte vectors between memory, text and disk,
 * so tests can compare contents exactly. MakeArchive turns a list of items into the bytes of one
 * archive, WriteFile can put such bytes on disk, and ReadFile gets them back. Text and ToBytes
 * convert between bytes and strings. MakeArchive and WriteFile throw std::runtime_error when a
 * step fails, while ReadFile gives an empty vector for a file it cannot open.
 */
#pragma once
// Helpers for the package and start-up tests: real archives written with
// libarchive, and a temporary folder that removes itself.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvex::test {

using Bytes = std::vector<std::uint8_t>;

struct ArchiveItem {
  std::string Path;
  std::string Data;
  bool Folder = false;
};

// Writes an archive in memory. `format` is a libarchive format name ("zip",
// "7zip"); `options` and `passphrase` are handed to the writer when not empty.
inline Bytes MakeArchive(const std::vector<ArchiveItem>& items, const std::string& format = "zip",
                         const std::string& options = "", const std::string& passphrase = "") {
  // The memory writer cannot grow its buffer, so the room is reserved first: one item with a
  // 5-byte path and 100 bytes of data gives 65536 + 617 = 66153 bytes.
  std::size_t capacity = 1 << 16;
  for (const auto& item : items) capacity += item.Data.size() + item.Path.size() + 512;
  Bytes out(capacity);
  std::size_t used = 0;
  // Declared after `out` and `used`, so it is destroyed before them; freeing an unclosed writer
  // after a throw may still write into both.
  std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
  // The format comes first because options apply to it, and opening comes last. The chain stops at
  // the first failure, so the error text belongs to that step.
  if (archive_write_set_format_by_name(a.get(), format.c_str()) != ARCHIVE_OK ||
      (!options.empty() && archive_write_set_options(a.get(), options.c_str()) != ARCHIVE_OK) ||
      (!passphrase.empty() &&
       archive_write_set_passphrase(a.get(), passphrase.c_str()) != ARCHIVE_OK) ||
      archive_write_open_memory(a.get(), out.data(), out.size(), &used) != ARCHIVE_OK) {
    throw std::runtime_error(std::string("archive writer: ") + archive_error_string(a.get()));
  }
  for (const auto& item : items) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                               archive_entry_free);
    archive_entry_set_pathname(e.get(), item.Path.c_str());
    archive_entry_set_filetype(e.get(), item.Folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e.get(), item.Folder ? 0755 : 0644);
    // The header carries the size, so it must be known before any data is written. A folder has
    // size 0 and its Data is ignored.
    archive_entry_set_size(e.get(), item.Folder ? 0 : static_cast<la_int64_t>(item.Data.size()));
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
        (!item.Folder && archive_write_data(a.get(), item.Data.data(), item.Data.size()) !=
                             static_cast<la_ssize_t>(item.Data.size()))) {
      throw std::runtime_error(std::string("archive writer: ") + archive_error_string(a.get()));
    }
  }
  // Closing writes the end of the archive, such as the zip directory, so `used` is final only
  // after it.
  if (archive_write_close(a.get()) != ARCHIVE_OK) {
    throw std::runtime_error(std::string("archive writer: ") + archive_error_string(a.get()));
  }
  out.resize(used);
  return out;
}

inline std::string Text(const std::shared_ptr<const Bytes>& stream) {
  return stream ? std::string(stream->begin(), stream->end()) : std::string("<none>");
}

inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using testing::Sandbox;
using testing::ScopedEnv;

}  // namespace orvex::test
