#pragma once
// A whole file read into memory with plain reads. Unlike a mapping, a file
// that shrinks or is replaced while it is read cannot fault the process: the
// reads simply end early.

#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

// Reads `path` to its end, in bounded chunks. Throws std::system_error
// ("Cannot open <path>", "Cannot read <path>") when it cannot be opened or read.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

}  // namespace orvex
