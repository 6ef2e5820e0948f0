#pragma once
// INI files with the private-profile rules (see ini_document.h for how lines
// are read). Files are UTF-8; a relative path is taken from the current
// folder. Every change rewrites the file atomically (a temporary file beside
// it, renamed over it) under a lock on its folder, so readers see the old or
// the new file and concurrent writers lose nothing. Texts of any length are
// read whole.
#include <string>
#include <vector>

namespace orvex::util {

// Appends each section name once, in file order; the list's size afterwards.
size_t GetIniSections(std::vector<std::wstring>& sections, const std::wstring& file);
bool HasIniSection(const std::wstring& section, const std::wstring& file);
bool HasIniKey(const std::wstring& section, const std::wstring& key, const std::wstring& file);

// True when the file no longer holds the section (every section of that name
// is removed with its lines) or the key; a missing file holds neither. Only a
// file that does not exist is missing: one that is there but cannot be read
// (no right to read it, a folder or a pipe in its place, a link loop, larger
// than 64 MiB) makes writes and deletes fail and is left as it is. Reads
// answer the default for it.
bool DeleteIniSection(const std::wstring& section, const std::wstring& file);
bool DeleteIniKey(const std::wstring& section, const std::wstring& key, const std::wstring& file);

// The key's value as a base-10 integer (leading blanks and a sign allowed,
// digits up to the first other character, none giving 0); the default when
// the key is missing or its value is empty.
int ReadIniInt(const std::wstring& section, const std::wstring& key, int default_value,
               const std::wstring& file);
void WriteIniInt(const std::wstring& section, const std::wstring& key, int value,
                 const std::wstring& file);

// The key's value, or the default text when the file, section or key is missing.
std::wstring ReadIniString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& default_text, const std::wstring& file);
// Sets the key, creating the file (not its folder) and the section as needed.
// False when the file cannot be written, and for a section, key or text that
// would change the file's structure (line breaks, "]" in a section name, "="
// in a key).
bool WriteIniString(const std::wstring& section, const std::wstring& key, const std::wstring& text,
                    const std::wstring& file);

}  // namespace orvex::util
