#pragma once
// The host keeps text as UTF-8. Where the Windows design used the system's
// 8-bit code page (copy-data messages, the daily log file, Config.ini,
// decrypted bytes, child pipes) we use the locale's character set, as chosen
// by setlocale(LC_ALL, "") at start-up.
#include <string>
#include <string_view>

namespace orvex {

// The locale's character set as iconv names it. The "C"/POSIX locale's
// ASCII is answered as "UTF-8": a program started without a locale still
// handles the UTF-8 text every Linux desktop uses.
std::string LocaleCharset();

// UTF-8 to the locale's character set. Characters the set cannot hold become
// "?", as the Windows conversion to the code page does.
std::string ToLocaleCharset(std::string_view utf8);

// Locale's character set to UTF-8. Bytes that are not valid in the set
// become U+FFFD, so the result is always valid UTF-8.
std::string FromLocaleCharset(std::string_view bytes);

// The same conversions with an explicit iconv character-set name.
std::string Utf8ToCharset(std::string_view utf8, const std::string& charset);
std::string CharsetToUtf8(std::string_view bytes, const std::string& charset);

}  // namespace orvex
