#pragma once
// Synthetic PE and ELF images for the appended-package rules.

#include <cstdint>
#include <vector>

namespace orvex::test {

inline void PutLittle(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value,
                      int width) {
  if (bytes.size() < at + width) bytes.resize(at + width);
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct PeSizes {
  std::uint16_t Magic = 0x10B;
  std::uint32_t Headers = 0x400;
  std::uint32_t Code = 0x1000;
  std::uint32_t Initialized = 0x600;
  std::uint32_t Uninitialized = 0;
};

// An image of `fileSize` bytes whose PE header (at 0x80) holds the given fields.
inline std::vector<std::uint8_t> MakePeImage(const PeSizes& sizes, std::size_t fileSize) {
  std::vector<std::uint8_t> image(fileSize, 0xCC);
  image[0] = 'M';
  image[1] = 'Z';
  constexpr std::size_t pe = 0x80;
  PutLittle(image, 0x3C, pe, 4);
  PutLittle(image, pe, 0x00004550, 4);
  PutLittle(image, pe + 0x18, sizes.Magic, 2);
  PutLittle(image, pe + 0x1C, sizes.Code, 4);
  PutLittle(image, pe + 0x20, sizes.Initialized, 4);
  PutLittle(image, pe + 0x24, sizes.Uninitialized, 4);
  PutLittle(image, pe + 0x54, sizes.Headers, 4);
  image.resize(fileSize, 0xCC);
  return image;
}

}  // namespace orvex::test
