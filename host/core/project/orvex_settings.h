#pragma once
// Settings the host reads from "Config.ini" beside the program.
#include <string>

namespace orvex {

inline constexpr char kDefaultAgentId[] = "820150914001";
inline constexpr char kDefaultDecryptKey[] = "Tq7WbxZe3NupH5dK";
inline constexpr char kDefaultDecryptIV[] = "Rm4yLc8JgVs2Fa6X";

// Section "Agent", key "ID"; read once per process, then kept.
std::string GetAgentID();

// Section "Decrypt", keys "Key" and "IV"; the defaults above when the file
// or the key is missing or empty.
struct DecryptSettings {
  std::string key;
  std::string iv;
};
DecryptSettings ReadDecryptSettings();

}  // namespace orvex
