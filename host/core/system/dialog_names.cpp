/*
 * Walks paths one UTF-8 sequence at a time through DecodeUtf8: the check stops at the first bad
 * sequence, and the message makes the same walk to show where such sequences are.
 */
#include "host/core/system/dialog_names.h"

#include "host/wire/utf8.h"

namespace orvex::system {

bool IsPageUsablePath(std::string_view path) {
  for (size_t pos = 0; pos < path.size();) {
    const Utf8Sequence seq = DecodeUtf8(path, pos);
    if (!seq.valid || seq.codePoint == 0) return false;
    pos += seq.length;
  }
  return true;
}

std::string FirstUnusablePath(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (!IsPageUsablePath(path)) return path;
  return std::string();
}

std::string UnusablePathMessage(std::string_view path) {
  std::string shown;
  for (size_t pos = 0; pos < path.size();) {
    const Utf8Sequence seq = DecodeUtf8(path, pos);
    // Must be the same test as in IsPageUsablePath, so that a refused path shows at least one
    // U+FFFD.
    if (seq.valid && seq.codePoint != 0) {
      shown.append(path.substr(pos, seq.length));
    } else {
      AppendUtf8(shown, U'\uFFFD');
    }
    pos += seq.length;
  }
  return "\xE2\x80\x9C" + shown +
         "\xE2\x80\x9D cannot be used: its name is not UTF-8 text. Rename it, or choose another.";
}

}  // namespace orvex::system
