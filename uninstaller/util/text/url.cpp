/*
 * Encodes and decodes URL text byte by byte, so a multi-byte character becomes several "%" groups.
 * A literal "+" is encoded as "%2B", which keeps it apart from the "+" that stands for a space.
 */
#include "uninstaller/util/text/url.h"

namespace orvex::util {

namespace {

bool KeptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Unlike FromHexDigit, letters past F count as 0 here.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

std::string UrlEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and its shifted value no valid
    // digit; unsigned, it gives "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if (KeptAsIs(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += ToHexDigit(c >> 4);
      out += ToHexDigit(c & 0x0F);
    }
  }
  return out;
}

std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size()) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // The loop's own step passes the third character, so a decoded "+" is not looked at again
      // and stays a plus.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

char ToHexDigit(int value) {
  if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
  if (value >= 10 && value <= 15) return static_cast<char>('A' + value - 10);
  return '\0';
}

int FromHexDigit(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A' + 10;
  if (c >= L'a' && c <= L'z') return c - L'a' + 10;
  if (c >= L'0' && c <= L'9') return c - L'0';
  return 0;
}

}  // namespace orvex::util
