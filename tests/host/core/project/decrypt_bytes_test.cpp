// DecryptBytes against ciphertexts made by the openssl command.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "host/core/project/decrypt_bytes.h"
#include "tests/host/core/project/openssl_tool.h"

namespace orvex {
namespace {

using Bytes = std::vector<uint8_t>;

// Key and vector are 16 characters each, used as raw bytes, which is the 128 bits AES-128 needs.
const std::string kKey = "Tq7WbxZe3NupH5dK";
const std::string kIV = "Rm4yLc8JgVs2Fa6X";

Bytes AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Gives random test data but keeps its seed, so the trace of a failing test shows which sequence
// was used.
class Random {
 public:
  Random() : seed_(std::random_device{}()), engine_(seed_) {}
  unsigned seed() const { return seed_; }
  Bytes Next(size_t n) {
    Bytes out(n);
    for (auto& b : out) {
      b = static_cast<uint8_t>(engine_());
    }
    return out;
  }

 private:
  // Must stay before engine_: members are initialised in the order they are declared, and the
  // engine starts from this value.
  unsigned seed_;
  std::mt19937 engine_;
};

// Pads to whole 16-byte blocks the way each padding kind is written.
Bytes Pad(Bytes data, int kind, Random& random) {
  // Always 1 to 16: 15 bytes of data give 1, 17 give 15, and 16 give a whole extra block. The
  // counting and marker kinds need that extra block so that there is always something to remove.
  const size_t n = 16 - data.size() % 16;
  switch (kind) {
    case kPaddingCount1:  // every pad byte holds the count
      data.insert(data.end(), n, static_cast<uint8_t>(n));
      break;
    // With n = 1 the filler is empty and only the count is added.
    case kPaddingCount2: {  // random filler, count last
      const Bytes filler = random.Next(n - 1);
      data.insert(data.end(), filler.begin(), filler.end());
      data.push_back(static_cast<uint8_t>(n));
      break;
    }
    case kPaddingCount4:  // zero filler, count last
      data.insert(data.end(), n - 1, 0);
      data.push_back(static_cast<uint8_t>(n));
      break;
    case kPaddingMarker80:  // 0x80, then zeros
      data.push_back(0x80);
      data.insert(data.end(), n - 1, 0);
      break;
    // Also taken by 9, which names no padding kind. Data of 16 bytes stays as it is, and so does
    // empty data.
    default:  // zeros, only when the data does not fill its last block
      if (data.size() % 16 != 0) {
        data.insert(data.end(), n, 0);
      }
      break;
  }
  return data;
}

// The 9 checks that an unknown kind is accepted and leaves the data alone.
const int kPaddingKinds[] = {kPaddingNone,     kPaddingCount1, kPaddingCount2,
                             kPaddingMarker80, kPaddingCount4, 9};

// Relies on the removable kinds having the values 1 to 4. For other kinds the tests expect any
// zero filler to stay in the result.
bool RemovesPadding(int kind) { return kind >= 1 && kind <= 4; }

TEST(DecryptBytes, CbcWithEveryPaddingKind) {
  Random random;
  SCOPED_TRACE("seed " + std::to_string(random.seed()));
  for (int kind : kPaddingKinds) {
    // The lengths lie around the block edge. Length 0 gives a block of pure padding for the
    // removable kinds, and no data at all for the others.
    for (size_t length : {0, 1, 15, 16, 17, 40}) {
      const Bytes plain = random.Next(length);
      const Bytes padded = Pad(plain, kind, random);
      const Bytes cipher = testing::OpensslEncrypt("aes-128-cbc", kKey, kIV, padded);
      const Bytes result =
          DecryptBytes(cipher, AsBytes(kKey), kind, kChainingCBC, AsBytes(kIV), 128);
      EXPECT_EQ(result, RemovesPadding(kind) ? plain : padded)
          << "kind " << kind << ", length " << length;
    }
  }
}

TEST(DecryptBytes, EcbDecryptsTheFirstBlockOnly) {
  Random random;
  SCOPED_TRACE("seed " + std::to_string(random.seed()));
  for (int kind : kPaddingKinds) {
    for (size_t length : {0, 5, 15, 20, 40}) {
      const Bytes plain = random.Next(length);
      Bytes padded = Pad(plain, kind, random);
      // Happens only for length 0 with a kind that adds nothing; this mode needs one whole block,
      // so 16 zeros are used and expected back.
      if (padded.size() < 16) {
        padded.resize(16, 0);
      }
      // For 20 bytes and a counting kind, `padded` has 32 bytes: the first 16 are encrypted and
      // the last 16, padding included, are appended as they are. The padding must be removed from
      // that plain part too. The empty vector makes the helper leave out -iv.
      Bytes data = testing::OpensslEncrypt("aes-128-ecb", kKey, "",
                                           Bytes(padded.begin(), padded.begin() + 16));
      data.insert(data.end(), padded.begin() + 16,
                  padded.end());  // later blocks travel as they are
      const Bytes result =
          DecryptBytes(data, AsBytes(kKey), kind, kChainingECBFirstBlock, AsBytes(kIV), 128);
      EXPECT_EQ(result, RemovesPadding(kind) ? plain : padded)
          << "kind " << kind << ", length " << length;
    }
  }
}

TEST(DecryptBytes, StreamModesKeepEveryByte) {
  Random random;
  SCOPED_TRACE("seed " + std::to_string(random.seed()));
  const std::pair<const char*, int> modes[] = {{"aes-128-cfb8", kChainingCFB8},
                                               {"aes-128-cfb", kChainingCFBBlock},
                                               {"aes-128-ofb", kChainingOFB},
                                               {"aes-128-ctr", kChainingCTR}};
  for (const auto& [name, mode] : modes) {
    for (size_t length : {0, 1, 15, 16, 17, 100}) {
      Bytes plain = random.Next(length);
      // If padding were removed in these modes, a counting kind would cut three bytes here. The
      // result must equal `plain` for every kind.
      if (!plain.empty()) {
        plain.back() = 3;  // would look like a padding count
      }
      const Bytes cipher = testing::OpensslEncrypt(name, kKey, kIV, plain);
      for (int kind : kPaddingKinds) {
        EXPECT_EQ(DecryptBytes(cipher, AsBytes(kKey), kind, mode, AsBytes(kIV), 128), plain)
            << name << ", length " << length << ", kind " << kind;
      }
    }
  }
}

TEST(DecryptBytes, LongerKeysWork) {
  const std::string key256(32, 'k');
  // Exactly 16 bytes, so no padding is needed and kind 0 returns the text unchanged.
  const Bytes plain = AsBytes("sixteen byte blk");
  const Bytes cipher = testing::OpensslEncrypt("aes-256-cbc", key256, kIV, plain);
  EXPECT_EQ(DecryptBytes(cipher, AsBytes(key256), 0, kChainingCBC, AsBytes(kIV), 256), plain);
}

TEST(DecryptBytes, RefusesWhatItCannotDecrypt) {
  const Bytes key = AsBytes(kKey);
  const Bytes iv = AsBytes(kIV);
  // A block whose last plain byte claims 32 bytes of padding.
  const Bytes overlong = testing::OpensslEncrypt("aes-128-cbc", kKey, kIV, Bytes(16, 32));
  // A count of 16 would be valid and mean empty data, so 17 is the smallest count that must be
  // refused for a single block.
  const Bytes oneTooMany = testing::OpensslEncrypt("aes-128-cbc", kKey, kIV, Bytes(16, 17));
  struct Case {
    const char* label;
    Bytes data;
    Bytes key;
    int padding;
    int mode;
    Bytes iv;
    int bits;
  };
  const Case cases[] = {
      {"CBC length 17", Bytes(17, 1), key, 4, kChainingCBC, iv, 128},
      {"CBC length 31", Bytes(31, 1), key, 0, kChainingCBC, iv, 128},
      {"padding count larger than the data", overlong, key, 4, kChainingCBC, iv, 128},
      {"padding count one more than the data", oneTooMany, key, 1, kChainingCBC, iv, 128},
      {"ECB shorter than a block", Bytes(15, 1), key, 0, kChainingECBFirstBlock, iv, 128},
      {"short key", Bytes(16, 1), AsBytes("short"), 4, kChainingCBC, iv, 128},
      {"key longer than its size", Bytes(16, 1), AsBytes(kKey + "x"), 4, kChainingCBC, iv, 128},
      {"short vector", Bytes(16, 1), key, 4, kChainingOFB, AsBytes("iv"), 128},
      {"unknown mode", Bytes(16, 1), key, 4, 6, iv, 128},
      {"negative mode", Bytes(16, 1), key, 4, -1, iv, 128},
      {"unknown key size", Bytes(16, 1), key, 4, kChainingCBC, iv, 100},
  };
  // Every refusal has to be std::invalid_argument; the module's tests expect that class name in
  // the log line.
  for (const Case& c : cases) {
    EXPECT_THROW(DecryptBytes(c.data, c.key, c.padding, c.mode, c.iv, c.bits),
                 std::invalid_argument)
        << c.label;
  }
}

}  // namespace
}  // namespace orvex
