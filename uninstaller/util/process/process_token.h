#pragma once
// What a process's access token means here: the identity a program runs under.
// Linux has no token object to open or close; the identity is plain data, so a
// "token handle, or null" is a std::optional<ProcessToken> and needs no closing.
#include <cstdint>
#include <string>
#include <vector>

namespace orvex::util {

struct ProcessToken {
  std::uint32_t uid = 0;              // user id (effective, for a running process)
  std::uint32_t gid = 0;              // primary group id
  std::vector<std::uint32_t> groups;  // supplementary groups
  std::wstring userName;              // from the user database; empty when unknown
  std::wstring homeFolder;            // from the user database; empty when unknown
};

}  // namespace orvex::util
