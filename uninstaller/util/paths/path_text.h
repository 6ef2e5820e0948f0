#pragma once
// Pure text operations on paths: no file-system access. Both "/" and "\" are
// separators for the operations that look for "the last separator"; the
// operations named after one separator touch only that one.
#include <string>
#include <vector>

namespace orvex::util {

std::wstring AddTrailingBackslash(const std::wstring& text);
std::wstring RemoveTrailingBackslash(const std::wstring& text);
std::wstring AddTrailingSlash(const std::wstring& text);
std::wstring RemoveTrailingSlash(const std::wstring& text);
std::wstring ToBackslashes(const std::wstring& text);
// One backslash, then one slash, is removed; then every "/" becomes "\".
std::wstring NormalizeDir(const std::wstring& text);

std::wstring GetFileNamePart(const std::wstring& path);
std::wstring GetFileTitlePart(const std::wstring& path);
std::wstring GetDirPart(const std::wstring& path);
std::wstring GetExtensionPart(const std::wstring& path);
std::wstring GetUrlFileName(const std::wstring& url);

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
std::wstring CombinePath(const std::vector<std::wstring>& parts);

// Replaces the extension found by the shell's rule (the last "." with no
// separator or space after it; none means the end of the text) with the given
// one, which carries its own ".". Empty when the result would exceed PATH_MAX.
std::wstring RenameExtension(const std::wstring& path, const std::wstring& extension);
std::wstring RemoveExtension(const std::wstring& path);

// Expands %NAME% (the Windows form, kept for texts written by installers) and
// $NAME / ${NAME}. A variable that is not set stays as written.
std::wstring ExpandEnvPath(const std::wstring& text);

}  // namespace orvex::util
