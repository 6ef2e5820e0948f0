/*
 * Tells whether the caller has root rights and who the desktop user is. The user is found as an id
 * first, then turned into a full identity.
 */
#include "uninstaller/util/process/session.h"

#include <unistd.h>

#include "uninstaller/util/process/shell_user.h"
#include "uninstaller/util/process/user_identity.h"

namespace orvex::util {

bool IsUserAdmin() { return geteuid() == 0; }

std::optional<ProcessToken> GetShellUserToken() {
  try {
    const auto uid = process_detail::FindShellUserId();
    if (!uid) return std::nullopt;
    return process_detail::TokenForUser(*uid);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace orvex::util
