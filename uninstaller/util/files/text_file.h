#pragma once
// Whole UTF-8 text files, read and written at once.
#include <string>

namespace orvex::util {

// Reads the file as UTF-8 (a byte-order mark stays in the text as U+FEFF;
// the text ends at the first NUL byte) into `text`, which is emptied first.
// False when the path does not exist. A file that gives no text is read once
// more after 100 ms, since a writer may be about to fill it; two empty reads
// give false, so an existing empty file answers false after about 200 ms.
bool ReadTextFileUtf8(const std::wstring& path, std::wstring& text);

// Writes `text` as UTF-8 without a byte-order mark, creating the file's folder
// with its parents. The folder part must pass CheckFolderWritable (an
// absolute path the folder check accepts, where a file can be created), so a
// path without a folder part fails; so does a failed write.
bool WriteTextFileUtf8(const std::wstring& path, const std::wstring& text);

}  // namespace orvex::util
