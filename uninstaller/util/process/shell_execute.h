#pragma once
// Opening files, programs and addresses as the desktop does.
#include <optional>
#include <string>

#include "uninstaller/util/process/process_token.h"

namespace orvex::util {

// Opens the file (a program is run with the parameters; a document, folder or
// address goes to its default application) and waits until the started
// process ends. False when no process was started: not found, no default
// application, or an application that hands the request over without starting
// a process of its own.
bool ShellExecuteAndWait(const std::wstring& file, const std::wstring& parameters, int showMode);

// The desktop shell programs are started through: on Linux the identity of the
// desktop session's user (see GetShellUserToken). Empty when there is none.
std::optional<ProcessToken> retrieveDesktop();

// Opens the file with the rights of the desktop session's user, even when the
// caller runs as root, without waiting. An empty file stands for the missing
// one. The operations "open" and "explore" (or none) are known; another fails.
bool ShellExecuteLow(const std::wstring& file,
                     const std::optional<std::wstring>& operation = std::nullopt,
                     const std::optional<std::wstring>& parameters = std::nullopt,
                     const std::optional<std::wstring>& folder = std::nullopt, int showMode = 1);

}  // namespace orvex::util
