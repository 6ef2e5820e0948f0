/*
 * Lower-cases ASCII letters and reads decimal numbers out of text. Leading numbers and version
 * parts go through one digit reader that works on an index range, so both treat spaces, signs and
 * overflow alike. Version comparison first turns both texts into lists of numbers, then compares
 * the lists.
 */
#include "uninstaller/util/text/text.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace orvex::util {

namespace {

bool IsCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The C library's decimal text-to-integer reading, saturating at the int limits.
int DecimalPrefix(const std::wstring& text, size_t begin, size_t end) {
  size_t i = begin;
  while (i < end && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < end && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  int64_t value = 0;
  for (; i < end && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Stopping here keeps the 64-bit value from overflowing on long digit runs. The bound is one
    // above INT_MAX because "-2147483648" must still come out exactly.
    if (value > static_cast<int64_t>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The list always has at least one part: "" gives {0}, and "1.2." gives {1, 2, 0}.
std::vector<int> VersionParts(const std::wstring& text) {
  std::vector<int> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find(L'.', start);
    const size_t end = dot == std::wstring::npos ? text.size() : dot;
    parts.push_back(DecimalPrefix(text, start, end));
    if (dot == std::wstring::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

std::wstring ToLowerText(const std::wstring& text) {
  std::wstring lower = text;
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return lower;
}

int GetLeadingNumber(const std::wstring& text) {
  const size_t dot = text.find(L'.');
  return DecimalPrefix(text, 0, dot == std::wstring::npos ? text.size() : dot);
}

int CompareVersionText(const std::wstring& left, const std::wstring& right) {
  const std::vector<int> a = VersionParts(left);
  const std::vector<int> b = VersionParts(right);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  // Missing parts are not taken as zero, so "1.2" is less than "1.2.0", while "1.02" equals "1.2".
  if (a.size() == b.size()) return 0;
  return a.size() > b.size() ? 1 : -1;
}

}  // namespace orvex::util
