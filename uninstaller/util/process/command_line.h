#pragma once
// Command lines as one text. A command line is split into arguments with the
// POSIX shell's quoting rules (blanks separate, '...' and "..." quote, a
// backslash escapes, '#' at a word's start begins a comment), without running
// a shell: nothing is expanded, no variable, no wildcard, no redirection.
#include <optional>
#include <string>
#include <vector>

namespace orvex::util {

// False for a command line with an unterminated quote or no argument at all.
bool SplitCommandLine(const std::wstring& commandLine, std::vector<std::wstring>& args);

// One argument written so that SplitCommandLine gives it back unchanged: as it
// is when it holds only letters, digits and "_-+=:,./@%", else in single quotes
// (a single quote inside becomes '\'').
std::wstring QuoteCommandLineArgument(const std::wstring& argument);

// The arguments quoted one by one and joined with single spaces.
std::wstring JoinCommandLine(const std::vector<std::wstring>& args);

namespace process_detail {

// The arguments as the bytes handed to exec (the locale's character set).
std::optional<std::vector<std::string>> SplitCommandLineNative(const std::wstring& commandLine);

}  // namespace process_detail

}  // namespace orvex::util
