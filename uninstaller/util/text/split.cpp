/*
 * Cuts text into pieces by moving a start index past each delimiter found. The two wide functions
 * share one loop, and the narrow one has its own because it also stops at single delimiter
 * characters. The wide functions must handle an empty delimiter before they enter the loop, since
 * find would match it at the start index forever.
 */
#include "uninstaller/util/text/split.h"

namespace orvex::util {

namespace {

// The pieces before each delimiter plus a non-empty rest; true when none is empty.
bool CutAtEachDelimiter(const std::wstring& delimiter, const std::wstring& text,
                        std::vector<std::wstring>& pieces) {
  bool none_empty = true;
  size_t start = 0;
  for (size_t at = text.find(delimiter); at != std::wstring::npos;
       at = text.find(delimiter, start)) {
    pieces.push_back(text.substr(start, at - start));
    none_empty = none_empty && at > start;
    start = at + delimiter.size();
  }
  // A delimiter at the very end leaves start equal to the size, so "a," gives only "a" and still
  // counts as none empty.
  if (start < text.size()) pieces.push_back(text.substr(start));
  return none_empty;
}

}  // namespace

bool SplitString(const std::wstring& delimiter, const std::wstring& text,
                 std::vector<std::wstring>& pieces) {
  pieces.clear();
  if (delimiter.empty()) {
    pieces.push_back(text);
    return false;
  }
  return CutAtEachDelimiter(delimiter, text, pieces);
}

std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& delimiter) {
  std::vector<std::wstring> pieces;
  if (text.empty()) return pieces;
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  CutAtEachDelimiter(delimiter, text, pieces);
  return pieces;
}

bool SplitNarrow(const std::string& delimiter, const std::string& text,
                 std::vector<std::string>& pieces) {
  pieces.clear();
  if (delimiter.empty()) {
    pieces.push_back(text);
    return false;
  }
  bool none_empty = true;
  size_t start = 0;
  for (size_t at = text.find_first_of(delimiter); at != std::string::npos;
       at = text.find_first_of(delimiter, start)) {
    pieces.push_back(text.substr(start, at - start));
    none_empty = none_empty && at > start;
    // With "\r\n" as delimiter, "a\r\nb\nc" skips two characters after "a" and one after "b",
    // giving three pieces.
    const bool whole = text.compare(at, delimiter.size(), delimiter) == 0;
    start = at + (whole ? delimiter.size() : 1);
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return none_empty;
}

}  // namespace orvex::util
