#pragma once
// What the host hands to the web extension of each new web process: the
// socket and token, the trust rule and the list of members to define. Kept
// apart from the server so the hand-over format sits next to its reader's
// description (host/wire/protocol.h).
#include <string>

#include <webkit2/webkit2.h>

#include "host/wire/trust.h"

namespace orvex {

struct ExtensionSetup {
  std::string socketPath;
  std::string token;
  const bridge::TrustPolicy* policy = nullptr;  // read when a process starts
  // The media endpoint the package scheme's media are read through, or empty.
  std::string mediaEndpoint;
};

// Sets the extension folder and, for every web process started from now on,
// the start-up data. `socketFolder` is opened to the web process sandbox when
// the context uses one.
void ConfigureExtension(WebKitWebContext* context, const std::string& extensionFolder,
                        const std::string& socketFolder, const ExtensionSetup& setup);

}  // namespace orvex
