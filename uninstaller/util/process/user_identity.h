#pragma once
// Identities from the user database.
#include <cstdint>
#include <optional>

#include "uninstaller/util/process/process_token.h"

namespace orvex::util {

namespace process_detail {

// The identity a login of the user would have: primary group and every group
// the user database lists. Empty when the user database does not know the id.
std::optional<ProcessToken> TokenForUser(std::uint32_t uid);

// Fills the name and home folder of token.uid when the user database knows it.
void FillUserNames(ProcessToken& token);

}  // namespace process_detail

}  // namespace orvex::util
