#pragma once
// Conversions between wide text (std::wstring, one code point per wchar_t on
// Linux), UTF-8 and the locale's character set. Each stops at the first NUL of
// its input, as the library's callers expect of C-style text.
#include <string>
#include <string_view>

std::string WideToAnsi(std::wstring_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
// The reverse of WideToAnsi, for text read from the system (file names, pipes).
std::wstring AnsiToWide(std::string_view text);
