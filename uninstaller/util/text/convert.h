#pragma once
// Conversions between wide text (std::wstring, one code point per wchar_t on
// Linux), UTF-8 and the locale's character set. Each stops at the first NUL of
// its input, as the library's callers expect of C-style text.
#include <string>
#include <string_view>

namespace orvex::util {

std::string WideToAnsi(std::wstring_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
// The reverse of WideToAnsi, for text read from the system (file names, pipes).
std::wstring AnsiToWide(std::string_view text);

// Whether the locale's charset is taken as UTF-8 (it is, or it is unknown or
// plain ASCII, as in a program that never called setlocale).
bool LocaleCharsetIsUtf8();

// Reversible conversions for names the system hands out as bytes (file
// names): like AnsiToWide and WideToAnsi, except that each byte the locale's
// charset cannot decode becomes the stand-in U+DC80..U+DCFF (U+DC00 + the
// byte) and goes back to the same byte, so every name read from the system
// reaches the same file again. A stand-in that is the second half of a
// UTF-16 pair in the text stays part of that pair.
std::string WideToOsBytes(std::wstring_view text);
std::wstring OsBytesToWide(std::string_view text);

}  // namespace orvex::util
