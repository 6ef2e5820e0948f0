#pragma once
// URL encoding of byte texts and single hexadecimal digits.
#include <string>

namespace orvex::util {

// Keeps ASCII letters, digits and - _ . ~; a space becomes "+"; every other
// byte becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncode(const std::string& text);

// "+" becomes a space and "%" with the two characters after it becomes one
// byte (each character read as a hexadecimal digit of either case; any other
// character counts as 0). A "%" without two characters after it, at the very
// end of the text, is kept as it is together with the one character that may
// follow it. Every other byte is kept.
std::string UrlDecode(const std::string& text);

// 0-9 give '0'-'9' and 10-15 give 'A'-'F'; any other number gives '\0'.
char ToHexDigit(int value);

// 'A'-'Z' and 'a'-'z' give their position in the alphabet plus 10 (so 'A' is
// 10 and 'Z' is 35), '0'-'9' their value, any other character 0.
int FromHexDigit(wchar_t c);

}  // namespace orvex::util
