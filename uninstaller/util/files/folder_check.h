#pragma once
// Checking a folder path a user typed and proving the folder writable.
//
// The path grammar, adapted from drive paths to POSIX paths:
//   1  the text is empty
//   2  it does not start with "/" (no root: the place of the drive letter)
//   3  it has a "." or ".." component (not a plain absolute path)
//   4  it holds a character no install path may hold: a control character,
//      or one of  \ : " ? < > | *  (the backslash is not a separator here)
//   5  not enough space: never set by the check, only by callers
//   6  no file can be created in the folder
// Empty components ("//") are accepted, as the system accepts them.
#include <cstdint>
#include <string>

namespace orvex::util {

enum PathCheckResult : int {
  kPathOk = 0,
  kPathEmpty = 1,
  kPathNoRoot = 2,
  kPathMalformed = 3,
  kPathIllegalChar = 4,
  kPathNoSpace = 5,
  kPathNotWritable = 6,
};

// The grammar alone, without touching the file system (0 when it passes).
PathCheckResult CheckPathText(const std::wstring& folder);

// Checks the text, then creates a probe file in the folder (creating missing
// folders on the way). A folder this call created is removed again when it
// stays empty; new parents stay.
PathCheckResult CheckFolderWritable(const std::wstring& folder);

// Whether the desktop session's unprivileged user can create a file in the
// folder. When the caller is root and a session user is known ($PKEXEC_UID,
// else $SUDO_UID), a child process that has dropped to that user makes the
// probe; an unprivileged caller is that user already and makes it itself.
// Root without a session user is the elevated shell itself. A missing folder
// is created and the answer is false.
bool CheckFolderWritableUnelevated(const std::wstring& folder);

std::wstring GetPathErrorText(int result, int64_t required_bytes);
std::wstring GetPathErrorTextStarred(int result, int64_t required_bytes);

}  // namespace orvex::util
