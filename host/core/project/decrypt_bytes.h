#pragma once
// AES decryption with the chaining modes and padding kinds the project
// module's data uses. OpenSSL does the block cipher and the chaining with its
// own padding off; the padding kinds are removed here.
#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

enum ChainingMode : int {
  kChainingCBC = 0,
  kChainingCFB8 = 1,      // CFB, 8-bit feedback
  kChainingCFBBlock = 2,  // CFB, full-block feedback
  kChainingOFB = 3,
  kChainingCTR = 4,            // 128-bit big-endian counter starting at the vector
  kChainingECBFirstBlock = 5,  // ECB on the first 16-byte block; the rest is left as it is
};

// Padding is removed only after CBC and ECB. Kinds 1, 2 and 4 drop as many
// bytes as the last byte says; kind 3 cuts at the last 0x80 byte (none:
// unchanged); kind 0 and any other kind remove nothing.
enum PaddingKind : int {
  kPaddingNone = 0,
  kPaddingCount1 = 1,
  kPaddingCount2 = 2,
  kPaddingMarker80 = 3,
  kPaddingCount4 = 4,
};

// Throws std::invalid_argument for a key that is not keySizeBits/8 bytes
// (128, 192 or 256 bits), a vector that is not 16 bytes (ECB needs none), an
// unknown chaining mode, CBC data whose length is not a multiple of 16, ECB
// data shorter than one block, or a padding count larger than the data;
// std::runtime_error when OpenSSL fails.
std::vector<uint8_t> DecryptBytes(std::span<const uint8_t> data, std::span<const uint8_t> key,
                                  int paddingKind, int chainingMode, std::span<const uint8_t> iv,
                                  int keySizeBits);

}  // namespace orvex
