// The Range header of a request to the package scheme: any page can send one.
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/core/browser/byte_range.h"

ORVEX_FUZZ_TARGET("byte_range") {
  orvex::fuzz::FuzzInput input(data, size);
  // Small sizes are where the edge cases are; the top bits still reach huge ones.
  const uint8_t shape = input.Byte();
  uint64_t contentSize = input.U64();
  if ((shape & 1) == 0) contentSize &= 0xFFFF;
  const std::string_view header = input.Rest();

  const orvex::ByteRangeAnswer answer = orvex::ParseByteRange(header, contentSize);
  const std::string contentRange = orvex::ContentRangeHeader(answer, contentSize);
  switch (answer.kind) {
    case orvex::ByteRangeAnswer::Kind::Partial:
      // A partial answer serves bytes that exist, first to last.
      ORVEX_FUZZ_CHECK(answer.first <= answer.last);
      ORVEX_FUZZ_CHECK(answer.last < contentSize);
      ORVEX_FUZZ_CHECK(answer.Length() >= 1 && answer.Length() <= contentSize);
      ORVEX_FUZZ_CHECK(contentRange == "bytes " + std::to_string(answer.first) + "-" +
                                           std::to_string(answer.last) + "/" +
                                           std::to_string(contentSize));
      break;
    case orvex::ByteRangeAnswer::Kind::Unsatisfiable:
      ORVEX_FUZZ_CHECK(contentRange == "bytes */" + std::to_string(contentSize));
      break;
    case orvex::ByteRangeAnswer::Kind::Whole:
      break;
  }
  return 0;
}
