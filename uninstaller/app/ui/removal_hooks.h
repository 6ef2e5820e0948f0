#pragma once
// The removal steps that talk to the desktop: hiding the desktop-layer
// windows the product left, and refreshing the menus' desktop database.
#include "uninstaller/app/core/uninstall_worker.h"

namespace orvex::uninstaller {

RemovalHooks PlatformRemovalHooks();

}  // namespace orvex::uninstaller
