/*
 * Reads and writes whole text files and decodes bytes of unknown encoding to UTF-8. ReadWholeFile
 * is the throwing base; ReadUTF8File and WriteUTF8File wrap the reading and the replacing, trace
 * what is thrown and answer false. DecodeByByteOrderMark works on bytes already read and picks the
 * decoder from their first two or three.
 */
#include "host/core/file/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "host/core/file/file_descriptor.h"
#include "host/core/file/file_paths.h"
#include "host/core/file/replace_file.h"
#include "host/core/log/log.h"
#include "host/core/text/locale_charset.h"
#include "host/wire/utf16.h"

namespace orvex::file {
namespace {

// Pairs bytes into units, then converts them to UTF-8. Bytes 41 00 give 0x0041 in little-endian
// order and 0x4100 in big-endian. Five bytes make two units, and the odd one becomes U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::vector<char16_t> units(bytes.size() / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  std::string out;
  out.reserve(bytes.size());
  AppendUtf16AsUtf8(out, units.data(), units.size());
  // A last half of a unit is no character; say so rather than drop it.
  if (bytes.size() % 2 != 0) out += "\xEF\xBF\xBD";
  return out;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, size_t maxBytes) {
  // Regular files only: a FIFO or a device would wait or never end.
  FileDescriptor fd = OpenRegularFile(path);
  if (!fd) throw std::system_error(errno, std::generic_category(), "Cannot open " + path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot read " + path);
  if (S_ISDIR(st.st_mode))
    throw std::system_error(EISDIR, std::generic_category(), "Cannot read " + path);
  const auto tooLarge = [&] {
    return std::system_error(EFBIG, std::generic_category(),
                             path + " is larger than " + std::to_string(maxBytes) + " bytes");
  };
  // Refuses by the reported size before allocating; a file of exactly maxBytes is accepted.
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes) throw tooLarge();
  std::string bytes;
  // The size is a hint only: the file may grow or shrink while it is read.
  bytes.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1
                                                     : size_t{1} << 16);
  size_t used = 0;
  for (;;) {
    // A read into zero bytes of room would return 0 and pass for the end of the file, cutting the
    // text short.
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "Cannot read " + path);
    }
    used += static_cast<size_t>(n);
    // Checked again on the bytes really read, since the file may have grown past its reported
    // size.
    if (used > maxBytes) throw tooLarge();
  }
  bytes.resize(used);
  return bytes;
}

// A missing file answers false without a trace; a failed read is traced. On failure text is left
// empty. With withoutMark a leading mark stays in the text, otherwise it is removed.
bool ReadUTF8File(const std::string& path, std::string& text, bool withoutMark) {
  text.clear();
  if (!RegularFileExists(path)) return false;
  try {
    text = ReadWholeFile(path);
    if (!withoutMark && text.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0)
      text.erase(0, kUtf8Mark.size());
    return true;
  } catch (const std::exception& e) {
    OutputDebugErrorEx("ReadUTF8File", e);
  }
  text.clear();
  return false;
}

bool WriteUTF8File(const std::string& path, std::string_view text, bool withoutMark) {
  try {
    const std::string folder = FolderOf(path);
    if (!ForceDirectories(folder)) {
      OutputDebugErrorFmt("Can not create dir : %s", folder);
      return false;
    }
    if (withoutMark) {
      ReplaceFileContents(path, text);
    } else {
      // Mark and text are joined first so that a single replacement writes both.
      std::string bytes(kUtf8Mark);
      bytes += text;
      ReplaceFileContents(path, bytes);
    }
    return true;
  } catch (const std::exception& e) {
    OutputDebugErrorEx("WriteUTF8File", e);
  }
  return false;
}

// The mark itself is never decoded: FF FE 41 00 gives "A". Input shorter than a mark, even empty,
// matches none, because substr clamps the length, and goes to the locale's charset.
std::string DecodeByByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == kUtf8Mark) return std::string(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true);
  return FromLocaleCharset(bytes);
}

}  // namespace orvex::file
