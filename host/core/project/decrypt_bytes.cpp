/*
 * Decrypts a copy of the caller's bytes with AES. DecryptBytes checks the key size, key length,
 * mode and vector before it makes the copy, and RunCipher then works on that copy in place through
 * OpenSSL. CBC and ECB results go on to RemovePadding, while the other modes return straight away.
 * Unusable input raises invalid_argument and an OpenSSL failure raises runtime_error.
 */
#include "host/core/project/decrypt_bytes.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace orvex {
namespace {

constexpr size_t kBlock = 16;

// Lets the context be freed on the throwing paths of RunCipher as well.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Reports the oldest queued OpenSSL error, then empties the thread's error queue so that leftovers
// are not blamed for a later failure.
[[noreturn]] void ThrowOpenSslError(const char* what) {
  char reason[256] = "unknown reason";
  if (const unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, reason, sizeof reason);
  }
  ERR_clear_error();
  throw std::runtime_error(std::string(what) + ": " + reason);
}

const EVP_CIPHER* Cipher(int mode, int keySizeBits) {
  // A size other than 128 or 192 ends up with the 256-bit cipher, so DecryptBytes rejects
  // unsupported sizes before it calls this.
  const bool k128 = keySizeBits == 128, k192 = keySizeBits == 192;
  switch (mode) {
    case kChainingCBC:
      return k128 ? EVP_aes_128_cbc() : k192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    case kChainingCFB8:
      return k128 ? EVP_aes_128_cfb8() : k192 ? EVP_aes_192_cfb8() : EVP_aes_256_cfb8();
    case kChainingCFBBlock:
      return k128 ? EVP_aes_128_cfb128() : k192 ? EVP_aes_192_cfb128() : EVP_aes_256_cfb128();
    case kChainingOFB:
      return k128 ? EVP_aes_128_ofb() : k192 ? EVP_aes_192_ofb() : EVP_aes_256_ofb();
    case kChainingCTR:
      return k128 ? EVP_aes_128_ctr() : k192 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
    case kChainingECBFirstBlock:
      return k128 ? EVP_aes_128_ecb() : k192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    default:
      throw std::invalid_argument("unknown chaining mode " + std::to_string(mode));
  }
}

// Decrypts `data` in place with padding off.
void RunCipher(const EVP_CIPHER* cipher, std::span<const uint8_t> key, const uint8_t* iv,
               std::span<uint8_t> data) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) {
    ThrowOpenSslError("cannot create a cipher context");
  }
  if (EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv) != 1) {
    ThrowOpenSslError("cannot initialise AES");
  }
  // With OpenSSL's own padding on, the final call would expect its standard padding in CBC and ECB
  // data and fail on the kinds RemovePadding handles.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int written = 0;
  if (!data.empty() && EVP_DecryptUpdate(ctx.get(), data.data(), &written, data.data(),
                                         static_cast<int>(data.size())) != 1) {
    ThrowOpenSslError("AES decryption failed");
  }
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), data.data() + written, &tail) != 1) {
    ThrowOpenSslError("AES decryption failed");
  }
}

void RemovePadding(std::vector<uint8_t>& data, int paddingKind) {
  switch (paddingKind) {
    case kPaddingCount1:
    case kPaddingCount2:
    case kPaddingCount4: {
      if (data.empty()) {
        return;
      }
      // Only the last byte is read: 16 bytes ending in 4 shrink to 12, a 0 removes nothing, and a
      // count equal to the size leaves an empty result.
      const size_t count = data.back();
      if (count > data.size()) {
        throw std::invalid_argument("padding count " + std::to_string(count) +
                                    " is larger than the data (" + std::to_string(data.size()) +
                                    " bytes)");
      }
      data.resize(data.size() - count);
      return;
    }
    case kPaddingMarker80: {
      const auto marker = std::find(data.rbegin(), data.rend(), uint8_t{0x80});
      if (marker != data.rend()) {
        // The distance to rend() is the marker's index plus one, so the marker goes too: found at
        // index 10 of 16 bytes, the distance is 11 and 10 bytes stay.
        data.resize(static_cast<size_t>(data.rend() - marker) - 1);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::vector<uint8_t> DecryptBytes(std::span<const uint8_t> data, std::span<const uint8_t> key,
                                  int paddingKind, int chainingMode, std::span<const uint8_t> iv,
                                  int keySizeBits) {
  if (keySizeBits != 128 && keySizeBits != 192 && keySizeBits != 256) {
    throw std::invalid_argument("unsupported AES key size " + std::to_string(keySizeBits) +
                                " bits");
  }
  if (key.size() != static_cast<size_t>(keySizeBits / 8)) {
    throw std::invalid_argument("the key is " + std::to_string(key.size()) + " bytes long, AES-" +
                                std::to_string(keySizeBits) + " needs " +
                                std::to_string(keySizeBits / 8));
  }
  const EVP_CIPHER* cipher = Cipher(chainingMode, keySizeBits);
  if (chainingMode != kChainingECBFirstBlock && iv.size() != kBlock) {
    throw std::invalid_argument("the initialisation vector is " + std::to_string(iv.size()) +
                                " bytes long, AES needs 16");
  }
  std::vector<uint8_t> out(data.begin(), data.end());
  switch (chainingMode) {
    case kChainingCBC:
      // Empty data passes this test, skips the update in RunCipher and comes back empty.
      if (out.size() % kBlock != 0) {
        throw std::invalid_argument("CBC data of " + std::to_string(out.size()) +
                                    " bytes is not a whole number of 16-byte blocks");
      }
      RunCipher(cipher, key, iv.data(), out);
      break;
    case kChainingECBFirstBlock:
      if (out.size() < kBlock) {
        throw std::invalid_argument("ECB data of " + std::to_string(out.size()) +
                                    " bytes is shorter than a block");
      }
      // Only the first 16 bytes go through the cipher, but RemovePadding then sees the whole
      // buffer, so in longer data a padding count comes from a byte that was not decrypted.
      RunCipher(cipher, key, nullptr, std::span<uint8_t>(out.data(), kBlock));
      break;
    default:
      RunCipher(cipher, key, iv.data(), out);
      return out;  // stream modes carry no padding
  }
  RemovePadding(out, paddingKind);
  return out;
}

}  // namespace orvex
