/*
 * Folds names by upper-casing one character at a time, either to a UTF-8 key or for a direct
 * comparison.
 */
#include "uninstaller/util/registry/name_fold.h"

#include <locale.h>
#include <wctype.h>

#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

std::wstring Upper(const std::wstring& name) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::wstring folded = name;
  for (wchar_t& c : folded) {
    // Without the C.UTF-8 locale only a to z are folded, so "é" and "É" then count as different
    // names.
    if (unicode) {
      c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), unicode));
    } else if (c >= L'a' && c <= L'z') {
      c = static_cast<wchar_t>(c - L'a' + L'A');
    }
  }
  return folded;
}

}  // namespace

std::string FoldName(const std::wstring& name) { return WideToUtf8(Upper(name)); }

bool SameName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && Upper(a) == Upper(b);
}

}  // namespace orvex::util
