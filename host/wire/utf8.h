#pragma once
// The one UTF-8 codec of the host: every place that reads or writes UTF-8 by
// code point goes through it, so they all agree on what is well formed.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvex {

struct Utf8Sequence {
  char32_t codePoint = 0;  // U+FFFD when not valid
  size_t length = 0;       // bytes taken, at least 1 while text remains
  bool valid = false;
};

// Decodes the sequence starting at text[pos] (pos < text.size()). An
// ill-formed one takes its maximal ill-formed subsequence, as Unicode
// recommends, so that one broken character costs one replacement.
Utf8Sequence DecodeUtf8(std::string_view text, size_t pos);

// Appends cp (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace orvex
