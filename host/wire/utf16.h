#pragma once
// UTF-16 <-> UTF-8 for text crossing into and out of the script engine,
// which keeps strings as UTF-16. Both directions are lenient: a lone
// surrogate or a malformed UTF-8 sequence becomes U+FFFD instead of losing
// the whole string, and embedded NULs are carried like any other character.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvex {

void AppendUtf16AsUtf8(std::string& out, const char16_t* units, size_t count);

// How many UTF-16 units the well-formed UTF-8 `text` stands for: one per
// character, two for one beyond U+FFFF. Tells whether an encoder that stops
// early converted a whole string.
size_t Utf16LengthOfUtf8(std::string_view text);

// Replaces `out` with the UTF-16 form of `text`. Each maximal ill-formed
// subsequence becomes one U+FFFD, as Unicode recommends.
void Utf8ToUtf16(std::string_view text, std::u16string& out);

}  // namespace orvex
