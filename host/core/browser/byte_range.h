#pragma once
// HTTP "Range" request headers for the package scheme, so that audio and video
// players can seek inside package files. Only a single byte range is honoured;
// a list of ranges is answered with the whole content, which HTTP allows.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

struct ByteRangeAnswer {
  enum class Kind {
    Whole,          // no usable Range header: status 200, all bytes
    Partial,        // status 206 with Content-Range
    Unsatisfiable,  // status 416 with "Content-Range: bytes */size"
  };
  Kind kind = Kind::Whole;
  uint64_t first = 0;  // first byte served (Partial)
  uint64_t last = 0;   // last byte served, inclusive (Partial)

  uint64_t Length() const { return last - first + 1; }
};

// header: the Range header's value, or empty when absent; size: the content size.
ByteRangeAnswer ParseByteRange(std::string_view header, uint64_t size);

// "bytes first-last/size" for a partial answer, "bytes */size" for a refused one.
std::string ContentRangeHeader(const ByteRangeAnswer& answer, uint64_t size);

}  // namespace orvex
