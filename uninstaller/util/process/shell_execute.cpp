/*
 * Opens files the way the desktop does, in two forms built on ShellOpen. ShellExecuteAndWait sets
 * no other identity and blocks until the started process ends, while ShellExecuteLow passes the
 * desktop user's identity along and does not wait. Both reduce the outcome to true or false, and
 * the second also writes a failure code to the debug output.
 */
#include "uninstaller/util/process/shell_execute.h"

#include <cstdio>

#include "uninstaller/util/process/debug_line.h"
#include "uninstaller/util/process/session.h"
#include "uninstaller/util/process/shell_open.h"

namespace orvex::util {

using process_detail::OpenError;
using process_detail::WriteDebugLine;

namespace {

// The failure codes callers know from the desktop shell's automation interface.
unsigned ResultCode(OpenError error) {
  // Failed leaves the switch for the final return, which also serves a value without a case.
  switch (error) {
    case OpenError::None:
      return 0;
    case OpenError::NotFound:
      return 0x80070002u;  // file not found
    case OpenError::Denied:
      return 0x80070005u;  // access denied
    case OpenError::NoAssociation:
      return 0x80070483u;  // no application is associated
    case OpenError::Failed:
      break;
  }
  return 0x80004005u;  // unspecified failure
}

bool KnownOperation(const std::optional<std::wstring>& operation) {
  if (!operation || operation->empty()) return true;
  std::wstring lower;
  for (const wchar_t c : *operation) {
    // Only the letters A to Z are folded, by adding 32 (79 for 'O' becomes 111 for 'o'), so the
    // result does not depend on the locale.
    lower += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  }
  return lower == L"open" || lower == L"explore";
}

}  // namespace

bool ShellExecuteAndWait(const std::wstring& file, const std::wstring& parameters,
                         int /*showMode*/) {
  try {
    process_detail::OpenRequest request;
    request.file = file;
    request.parameters = parameters;
    request.wait = true;
    // None means that a process was started and has ended; its exit code is not looked at.
    return process_detail::ShellOpen(request) == OpenError::None;
  } catch (...) {
    return false;
  }
}

std::optional<ProcessToken> retrieveDesktop() { return GetShellUserToken(); }

bool ShellExecuteLow(const std::wstring& file, const std::optional<std::wstring>& operation,
                     const std::optional<std::wstring>& parameters,
                     const std::optional<std::wstring>& folder, int /*showMode*/) {
  try {
    if (file.empty()) {
      WriteDebugLine(L"invalid param nullptr path");
      return false;
    }
    // The user is looked up before anything is opened: without one the call fails rather than
    // starting the file with the caller's own rights.
    auto desktop = retrieveDesktop();
    if (!desktop) {
      WriteDebugLine(L"retrieveDesktop failed");
      return false;
    }
    // This start value stands when the operation is unknown: "print" skips ShellOpen and is
    // reported as 0x80070483.
    OpenError error = OpenError::NoAssociation;
    if (KnownOperation(operation)) {
      process_detail::OpenRequest request;
      request.file = file;
      request.parameters = parameters.value_or(L"");
      request.folder = folder.value_or(L"");
      request.runAs = std::move(desktop);
      error = process_detail::ShellOpen(request);
    }
    if (error != OpenError::None) {
      wchar_t line[64];
      // The text takes at most 33 characters, 25 fixed and 8 hex digits, so it fits the 64 with
      // its terminator.
      std::swprintf(line, 64, L"ShellExecuteLow failed:0x%X", ResultCode(error));
      WriteDebugLine(line);
      return false;
    }
    WriteDebugLine(L"ShellExecuteLow Suc");
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace orvex::util
