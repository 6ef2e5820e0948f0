/*
 * Works byte by byte, so a multi-byte UTF-8 character becomes one %XX group for each of its bytes.
 */
#include "host/wire/percent_encoding.h"

namespace orvex::bridge {

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendPercentEncoded(std::string& out, std::string_view text, bool (*kept)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const unsigned char c : text) {
    if (kept(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half comes first: byte 0x2F splits into 2 and 15 and is written as "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

std::string PercentEncoded(std::string_view text) {
  std::string out;
  AppendPercentEncoded(out, text);
  return out;
}

}  // namespace orvex::bridge
