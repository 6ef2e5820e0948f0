#pragma once
// What "open" means for a file text, as the desktop's file manager would do it:
// a program is run with the parameters; a document, folder or address is handed
// to its default application.
#include <optional>
#include <string>

#include "uninstaller/util/process/process_token.h"

namespace orvex::util {

namespace process_detail {

enum class OpenError { None, NotFound, Denied, NoAssociation, Failed };

struct OpenRequest {
  std::wstring file;        // a path (absolute, relative, or a program name on PATH) or a URI
  std::wstring parameters;  // a command line of arguments for a program; unused for documents
  std::wstring
      folder;  // working folder of a program and base of a relative path; empty: the caller's
  std::optional<ProcessToken> runAs;  // see LaunchRequest::runAs
  bool wait = false;                  // wait until the started process ends
};

// None when a process was started (and, when asked, has ended).
OpenError ShellOpen(const OpenRequest& request);

}  // namespace process_detail

}  // namespace orvex::util
