#include "host/core/package/package_names.h"

#include "host/wire/utf8.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

namespace orvex {
namespace {

// Case mapping beyond ASCII comes from the C.UTF-8 locale's tables, independent
// of whatever locale the process runs in. Without it only ASCII is folded.
locale_t CaseLocale() {
  static const locale_t locale =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t LowerCodePoint(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  const locale_t locale = CaseLocale();
  if (locale == static_cast<locale_t>(nullptr)) return cp;
  const wint_t lower = towlower_l(static_cast<wint_t>(cp), locale);
  // A mapping that leaves the valid range (or into surrogates) is not one.
  if (lower > 0x10FFFF || (lower >= 0xD800 && lower <= 0xDFFF)) return cp;
  return static_cast<char32_t>(lower);
}

}  // namespace

std::optional<std::string> NormaliseEntryPath(std::string_view archivePath) {
  std::vector<std::string_view> segments;
  std::string unified(archivePath);
  for (char& c : unified) {
    if (c == '\\') c = '/';
  }
  std::string_view rest = unified;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  if (segments.empty()) return std::nullopt;
  std::string path;
  for (const auto& segment : segments) {
    if (!path.empty()) path += '/';
    path += segment;
  }
  return path;
}

std::string MakeEntryName(std::string_view virtualFolder, std::string_view entryPath) {
  std::string name(virtualFolder);
  if (!name.empty() && name.back() != '/') name += '/';
  name += entryPath;
  return name;
}

std::string FoldNameCase(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const Utf8Sequence seq = DecodeUtf8(name, pos);
    // Bytes that are not UTF-8 are kept as they are: they still name the file.
    if (seq.valid) {
      AppendUtf8(folded, LowerCodePoint(seq.codePoint));
    } else {
      folded.append(name, pos, seq.length);
    }
    pos += seq.length;
  }
  return folded;
}

}  // namespace orvex
