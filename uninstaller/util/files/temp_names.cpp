/*
 * Makes random names and places files and folders under the temporary folder. GUID text comes from
 * the kernel's random bytes, while unique file names come from mkstemps and mkstemp, which create
 * the file in the same step and so reserve the name. Functions that can fail on the way report it
 * with an empty text.
 */
#include "uninstaller/util/files/temp_names.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <filesystem>

#include "uninstaller/util/files/tree_operations.h"
#include "uninstaller/util/paths/module_paths.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/paths/path_text.h"

namespace orvex::util {

namespace fs = std::filesystem;

namespace {

bool RandomBytes(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = getrandom(out + done, size - done, 0);
    // A signal may interrupt the call before it delivers a byte; that is a retry, not a failure. A
    // short read is continued at the first byte still unfilled.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::wstring MakeGuidString() {
  uint8_t b[16];
  if (!RandomBytes(b, sizeof b)) return {};
  // A random (version 4, RFC 4122 variant) GUID, as the system's generator makes.
  const uint32_t data1 =
      (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  const unsigned data2 = (unsigned{b[4]} << 8) | b[5];
  // The top four bits become the version digit: bytes AB CD give 0xABCD, then 0x0BCD, then 0x4BCD,
  // printed as "4bcd".
  const unsigned data3 = (((unsigned{b[6]} << 8) | b[7]) & 0x0FFFu) | 0x4000u;
  // The top two bits become binary 10, so the fourth group starts with 8, 9, A or B; 0xFF turns
  // into 0xBF.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  wchar_t text[40];
  swprintf(text, 40, L"{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
           b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::wstring GetTempFilePath(const std::wstring& prefix) {
  std::string path = ToOsPath(AddTrailingSlash(GetTempDir()) + prefix.substr(0, 3)) + "XXXXXX.tmp";
  // The 4 is the length of ".tmp", which mkstemps must skip to find the six X's it replaces in
  // place. The file stays on disk after the close and belongs to the caller.
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return {};
  close(fd);
  return FromOsPath(path);
}

std::wstring MakeTempSubdir(const std::wstring& name) {
  const std::wstring path = AddTrailingSlash(GetTempDir()) + name;
  // A folder that already exists is reused.
  CreateDirectoryTree(path);
  return path;
}

std::wstring CopySelfToTemp() {
  const std::wstring temp = GetTempDir();
  if (temp.empty()) return {};
  const std::wstring name = GetModuleName();
  if (name.empty()) return {};
  const std::wstring copy = AddTrailingSlash(temp) + name;
  const std::string os_copy = ToOsPath(copy);
  // The copy is written beside its place and renamed over it: an earlier copy
  // that is still running cannot be overwritten in place, but can be replaced.
  std::string staging = os_copy + ".XXXXXX";
  const int fd = mkstemp(staging.data());
  if (fd < 0) return {};
  close(fd);
  std::error_code ec;
  // mkstemp has already created the staging file, so the copy must be allowed to overwrite it.
  fs::copy_file("/proc/self/exe", staging, fs::copy_options::overwrite_existing, ec);
  // mkstemp creates files as 0600, without execute rights.
  if (!ec) fs::permissions(staging, fs::perms(0755), ec);
  if (!ec) fs::rename(staging, os_copy, ec);
  if (ec) {
    fs::remove(staging, ec);
    return {};
  }
  return access(os_copy.c_str(), F_OK) == 0 ? copy : std::wstring();
}

}  // namespace orvex::util
