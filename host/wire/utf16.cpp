/*
 * Converts between UTF-16 and UTF-8 and counts units without converting. Surrogates are paired and
 * split here, while DecodeUtf8 and AppendUtf8 handle the byte sequences. AppendUtf16AsUtf8 adds to
 * its output, whereas Utf8ToUtf16 clears it first.
 */
#include "host/wire/utf16.h"

#include "host/wire/utf8.h"

namespace orvex {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf16Unit(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair D83D
    // DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

void AppendUtf16AsUtf8(std::string& out, const char16_t* units, size_t count) {
  out.reserve(out.size() + count);
  for (size_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (IsHighSurrogate(u) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(out,
                 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // The low half was used up with the high one; without this step it would be added again as a
      // lone surrogate.
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
}

size_t Utf16LengthOfUtf8(std::string_view text) {
  size_t units = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;  // a lead byte starts a character
    if (b >= 0xF0) ++units;           // four bytes: a surrogate pair
  }
  return units;
}

void Utf8ToUtf16(std::string_view text, std::u16string& out) {
  out.clear();
  // A sequence never yields more units than it has bytes, so this room is enough.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const Utf8Sequence seq = DecodeUtf8(text, i);
    AppendUtf16Unit(out, seq.codePoint);
    i += seq.length;
  }
}

}  // namespace orvex
