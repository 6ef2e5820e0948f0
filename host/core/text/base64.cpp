/*
 * Converts between bytes and Base64 text, four characters for three bytes. Decoding classifies
 * each character through a table built at compile time, gathers sextets in an accumulator, and
 * judges the leftover sextets and the padding together at the end.
 */
#include "host/core/text/base64.h"

#include <array>
#include <stdexcept>

namespace orvex {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kSkip = -2;
constexpr int8_t kInvalid = -1;

// Entries of 0 to 63 are sextet values, and the negative ones are markers. "=" stays kInvalid
// here, so the decoder has to test for it before it rejects invalid characters.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) {
    entry = kInvalid;
  }
  for (int i = 0; i < 64; ++i) {
    table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  for (char c : {' ', '\t', '\r', '\n'}) {
    table[static_cast<uint8_t>(c)] = kSkip;
  }
  return table;
}
constexpr auto kDecodeTable = MakeDecodeTable();

}  // namespace

std::vector<uint8_t> DecodeBase64(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t accumulator = 0;
  int pending = 0;      // sextets collected in the current quantum
  int paddingSeen = 0;  // "=" signs seen; nothing but more "=" may follow
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    const int8_t value = kDecodeTable[c];
    if (value == kSkip) {
      continue;
    }
    if (c == '=') {
      ++paddingSeen;
      continue;
    }
    if (value == kInvalid) {
      throw std::invalid_argument("invalid Base64 character at offset " + std::to_string(i));
    }
    if (paddingSeen > 0) {
      throw std::invalid_argument("Base64 data continues after \"=\" padding");
    }
    accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
    // "TWFu" gives the sextets 19, 22, 5 and 46, which make the 24 bits of the bytes 77, 97, 110
    // ("Man").
    if (++pending == 4) {
      out.push_back(static_cast<uint8_t>(accumulator >> 16));
      out.push_back(static_cast<uint8_t>(accumulator >> 8));
      out.push_back(static_cast<uint8_t>(accumulator));
      accumulator = 0;
      pending = 0;
    }
  }
  // One leftover sextet holds 6 bits, too few for a byte.
  if (pending == 1) {
    throw std::invalid_argument("truncated Base64 data");
  }
  // Padding is optional, but if present it must complete the group: "TQ" and "TQ==" pass, "TQ="
  // and "TWFu=" do not.
  if (paddingSeen > 0 && (pending == 0 || pending + paddingSeen != 4)) {
    throw std::invalid_argument("wrong Base64 padding");
  }
  // Two sextets are 12 bits, of which the low 4 are dropped: "TQ" is 19 and 16, so 1232, and 1232
  // >> 4 is 77. Three are 18 bits, with the low 2 dropped.
  if (pending == 2) {
    out.push_back(static_cast<uint8_t>(accumulator >> 4));
  } else if (pending == 3) {
    out.push_back(static_cast<uint8_t>(accumulator >> 10));
    out.push_back(static_cast<uint8_t>(accumulator >> 2));
  }
  return out;
}

std::string EncodeBase64(std::span<const uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes reserve 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits, so the single byte 77 becomes "TQ==".
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) {
      v |= uint32_t{bytes[i + 1]} << 8;
    }
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace orvex
