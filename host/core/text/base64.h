#pragma once
// Standard Base64 (RFC 4648 alphabet "+/", "=" padding) for the project
// module's encrypted parameters and for tests that build them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Decodes standard Base64. Line breaks, spaces and tabs are skipped (text
// copied from mail or a console often carries them); any other character
// outside the alphabet, "=" anywhere but at the end, or a length that
// cannot come from Base64 throws std::invalid_argument. Unpadded input is
// accepted.
std::vector<uint8_t> DecodeBase64(std::string_view text);

std::string EncodeBase64(std::span<const uint8_t> bytes);

}  // namespace orvex
