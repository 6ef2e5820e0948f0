/*
 * Converts text between UTF-16 and UTF-8 without ever failing on malformed input: an unpaired
 * surrogate or a broken byte sequence becomes U+FFFD and the conversion carries on after it. The
 * direction to UTF-8 appends to the caller's string, while the one to UTF-16 replaces what the
 * string held.
 */
#include "host/core/text/utf16.h"

namespace orvex {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC: the top four bits go in the lead byte, then
    // six bits in each byte after it.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16Unit(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600 here, whose upper ten bits give D83D and lower ten DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The second byte's allowed range depends on the lead byte: this is what
// rules out overlong forms, surrogates and values past U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char b) {
  switch (lead) {
    // After E0 a smaller byte would encode a value below U+0800; after ED a larger one would give
    // a surrogate.
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return IsContinuation(b);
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
      // Joins the pair into one code point, D83D DE00 into U+1F600; encoding each half by itself
      // would give invalid UTF-8. The extra increment below skips the low half.
      AppendCodePoint(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendCodePoint(out, kReplacement);
    } else {
      AppendCodePoint(out, u);
    }
  }
}

void Utf8ToUtf16(std::string_view text, std::u16string& out) {
  out.clear();
  // Enough for any input, as no sequence gives more UTF-16 units than it has bytes.
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    char32_t c = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    }
    if (length == 0) {  // a stray continuation byte or a lead that is never valid
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; a sequence cut short is one
    // replacement and the byte that broke it starts afresh.
    size_t taken = 1;
    // With E2 82 41 the loop stops at 41 with two bytes taken: they become one U+FFFD, and 41 is
    // then read as "A".
    while (taken < length && i + taken < n &&
           (taken == 1 ? SecondByteFits(lead, p[i + taken]) : IsContinuation(p[i + taken]))) {
      c = (c << 6) | (p[i + taken] & 0x3F);
      ++taken;
    }
    if (taken == length) {
      AppendUtf16Unit(out, c);
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
    }
    // At least the lead byte was taken, so the outer loop moves forward on each pass.
    i += taken;
  }
}

}  // namespace orvex
