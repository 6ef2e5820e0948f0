#pragma once
// The start-up data the host hands to the web extension (a GVariant):
//   u   protocol version
//   s   socket path
//   s   token
//   s   package scheme
//   as  trusted origins
//   a(syi) members: name, flags (kMember*), declared argument count
// Shared by both sides so the format has one definition.
#include <cstdint>

namespace orvex::webext {

inline constexpr char kStartupDataType[] = "(usssasa(syi))";
inline constexpr char kMemberListType[] = "a(syi)";

inline constexpr uint8_t kMemberFunction = 1;
inline constexpr uint8_t kMemberGetter = 2;
inline constexpr uint8_t kMemberSetter = 4;

}  // namespace orvex::webext
