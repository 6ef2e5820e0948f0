/*
 * Cuts, joins and rewrites path texts, and expands environment variables in them. The part getters
 * build on one search for the last separator of either kind, while joining and trimming go through
 * two helpers that take the separator as a parameter. Extension editing uses its own scan, which
 * differs from the extension getter when a name holds spaces. Apart from the variable lookup,
 * results depend on the arguments alone.
 */
#include "uninstaller/util/paths/path_text.h"

#include <climits>
#include <cstdlib>

#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// An empty text stays empty, so joining onto an empty folder does not produce a path that starts
// at the root.
std::wstring AddTrailing(const std::wstring& text, wchar_t separator) {
  if (text.empty() || text.back() == separator) return text;
  return text + separator;
}

// At most one separator goes: "a//" becomes "a/".
std::wstring RemoveTrailing(const std::wstring& text, wchar_t separator) {
  if (text.empty() || text.back() != separator) return text;
  return text.substr(0, text.size() - 1);
}

size_t LastSeparator(const std::wstring& text) { return text.find_last_of(L"/\\"); }

// The shell's extension search: a separator or a space after a "." means the
// "." does not start an extension.
size_t ShellExtensionStart(const std::wstring& path) {
  // Holds the latest "." that is still a candidate. "v1.2/setup" sets it to 2, the "/" clears it,
  // and the answer is 10, the text's length. "setup.tar.gz" ends with 9.
  size_t last_point = std::wstring::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (IsSeparator(c) || c == L' ') {
      last_point = std::wstring::npos;
    } else if (c == L'.') {
      last_point = i;
    }
  }
  return last_point == std::wstring::npos ? path.size() : last_point;
}

bool IsNameChar(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
         c == L'_';
}

// Appends the variable's value, or returns false when it is not set.
bool AppendVariable(const std::wstring& name, std::wstring& out) {
  if (name.empty()) return false;
  const char* value = std::getenv(WideToAnsi(name).c_str());
  if (!value) return false;
  // A variable that is set but empty counts as found, so its reference disappears from the output.
  out += AnsiToWide(value);
  return true;
}

}  // namespace

std::wstring AddTrailingBackslash(const std::wstring& text) { return AddTrailing(text, L'\\'); }
std::wstring RemoveTrailingBackslash(const std::wstring& text) {
  return RemoveTrailing(text, L'\\');
}
std::wstring AddTrailingSlash(const std::wstring& text) { return AddTrailing(text, L'/'); }
std::wstring RemoveTrailingSlash(const std::wstring& text) { return RemoveTrailing(text, L'/'); }

std::wstring ToBackslashes(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

// The order matters: "dir/\" loses both separators, but "dir\/" loses just the slash and keeps its
// backslash.
std::wstring NormalizeDir(const std::wstring& text) {
  return ToBackslashes(RemoveTrailingSlash(RemoveTrailingBackslash(text)));
}

std::wstring GetFileNamePart(const std::wstring& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring GetFileTitlePart(const std::wstring& path) {
  const std::wstring name = GetFileNamePart(path);
  const size_t dot = name.rfind(L'.');
  // A name whose only "." comes first, such as ".profile", has an empty title, and the extension
  // getter returns the whole name.
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring GetDirPart(const std::wstring& path) {
  const size_t sep = LastSeparator(path);
  // The separator is kept, so this part and the file name part concatenate back to the input.
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

std::wstring GetExtensionPart(const std::wstring& path) {
  const std::wstring name = GetFileNamePart(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

std::wstring GetUrlFileName(const std::wstring& url) {
  const size_t slash = url.rfind(L'/');
  return slash == std::wstring::npos ? url : url.substr(slash + 1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  return AddTrailingBackslash(folder) + name;
}

std::wstring CombinePath(const std::vector<std::wstring>& parts) {
  std::wstring result;
  for (const std::wstring& part : parts) {
    // Empty parts before the first non-empty one add nothing. A later empty part only ensures a
    // trailing backslash: "a", "" and "b" give "a\b", while "a" and "" give "a\".
    result = result.empty() ? part : AddTrailingBackslash(result) + part;
  }
  return result;
}

std::wstring RenameExtension(const std::wstring& path, const std::wstring& extension) {
  const size_t start = ShellExtensionStart(path);
  // The length is counted in wide characters, and the longest result allowed is PATH_MAX - 1.
  if (start + extension.size() >= PATH_MAX) return {};
  return path.substr(0, start) + extension;
}

std::wstring RemoveExtension(const std::wstring& path) {
  return path.substr(0, ShellExtensionStart(path));
}

// Makes a single pass from left to right. Inserted values go straight to the output and are not
// scanned again, so a value containing "%" or "$" cannot trigger further expansion.
std::wstring ExpandEnvPath(const std::wstring& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (c == L'%') {
      const size_t close = text.find(L'%', i + 1);
      // If the lookup fails, only this "%" is copied and the scan resumes right after it. In "50%
      // of %HOME%" the first pair encloses " of ", which is normally not set, so the second "%" is
      // still free to open %HOME%.
      if (close != std::wstring::npos && AppendVariable(text.substr(i + 1, close - i - 1), out)) {
        i = close + 1;
        continue;
      }
    } else if (c == L'$' && i + 1 < text.size() && text[i + 1] == L'{') {
      const size_t close = text.find(L'}', i + 2);
      if (close != std::wstring::npos && AppendVariable(text.substr(i + 2, close - i - 2), out)) {
        i = close + 1;
        continue;
      }
    } else if (c == L'$') {
      // Takes the longest run of name characters, so "$HOME/x" looks up HOME. A lone "$" yields an
      // empty name, which is refused, and is copied as it stands.
      size_t end = i + 1;
      while (end < text.size() && IsNameChar(text[end])) ++end;
      if (AppendVariable(text.substr(i + 1, end - i - 1), out)) {
        i = end;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace orvex::util
