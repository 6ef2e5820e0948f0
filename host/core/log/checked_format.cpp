/*
 * Turns a format and a list of reduced arguments into text in one pass from left to right.
 * FormatArgs copies the literal text, has ParseConversion read each conversion, checks it with
 * Accepts against the next argument and only then lets Render produce the output. Numbers and
 * pointers go to snprintf with a directive rebuilt from the parsed parts, never with the caller's
 * own text; strings and characters are padded here, because snprintf counts bytes. There is no
 * shared state, and a FormatError discards the output built so far.
 */
#include "host/core/log/checked_format.h"

#include <cstdio>
#include <string>

namespace orvex {
namespace {

using Kind = FormatArg::Kind;

// A width or precision of -1 means that none was written, which differs from 0: "%.0s" prints
// nothing, "%s" prints the whole text. The source view points into the caller's format and is
// valid only as long as that is.
struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  char conversion = 0;
  std::string_view source;  // the conversion as written, for messages
};

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Signed:
      return "signed integer";
    case Kind::Unsigned:
      return "unsigned integer";
    case Kind::Char:
      return "char";
    case Kind::Floating:
      return "floating-point number";
    case Kind::Text:
      return "text";
    case Kind::Pointer:
      return "pointer";
  }
  return "value";
}

// Render relies on this check: it picks the FormatArg field from the conversion, so a pair let
// through wrongly would print a field that was never filled.
bool Accepts(char conversion, Kind kind) {
  switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'c':
      return kind == Kind::Signed || kind == Kind::Unsigned || kind == Kind::Char;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return kind == Kind::Floating;
    case 's':
      return kind == Kind::Text;
    case 'p':
      return kind == Kind::Pointer;
    default:
      return false;
  }
}

// Without a digit the result is 0, so "%.f" means precision 0, as in C. The limit is tested before
// the multiplication, so the largest value that can come out is 100000 * 10 + 9 = 1000009, far
// from overflowing an int.
int ReadNumber(std::string_view format, size_t& pos) {
  int value = 0;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    if (value > 100000) {
      throw FormatError("width or precision too large");
    }
    value = value * 10 + (format[pos] - '0');
    ++pos;
  }
  return value;
}

// Parses the conversion starting at format[pos] == '%'; leaves pos after it.
Conversion ParseConversion(std::string_view format, size_t& pos) {
  // Keeps the position of the percent sign, so that messages can quote the conversion from its
  // start.
  const size_t start = pos++;
  Conversion conv;
  while (pos < format.size() &&
         std::string_view("-+ #0").find(format[pos]) != std::string_view::npos) {
    conv.flags += format[pos++];
  }
  if (pos < format.size() && format[pos] == '*') {
    throw FormatError("\"*\" widths are not supported");
  }
  if (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    conv.width = ReadNumber(format, pos);
  }
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    if (pos < format.size() && format[pos] == '*') {
      throw FormatError("\"*\" precisions are not supported");
    }
    conv.precision = ReadNumber(format, pos);
  }
  // Length modifiers are skipped and not stored: "%hd", "%d" and "%lld" all parse to the same
  // conversion, and Render adds the length that fits the field it passes.
  while (pos < format.size() &&
         std::string_view("hlLqjzt").find(format[pos]) != std::string_view::npos) {
    ++pos;
  }
  if (pos >= format.size()) {
    throw FormatError("format ends inside the conversion \"" + std::string(format.substr(start)) +
                      "\"");
  }
  conv.conversion = format[pos++];
  conv.source = format.substr(start, pos - start);
  if (std::string_view("diuoxXcsfFeEgGaAp").find(conv.conversion) == std::string_view::npos) {
    throw FormatError("unsupported conversion \"" + std::string(conv.source) + "\"");
  }
  return conv;
}

// Rebuilds a directive with the given length and conversion: "%-8hd" with length "ll" becomes
// "%-8lld".
std::string PrintfDirective(const Conversion& conv, std::string_view length, char conversion) {
  std::string s = "%" + conv.flags;
  if (conv.width >= 0) {
    s += std::to_string(conv.width);
  }
  if (conv.precision >= 0) {
    s += "." + std::to_string(conv.precision);
  }
  s += length;
  s += conversion;
  return s;
}

// Only called with a directive built here whose conversion type matches `value`.
template <class T>
std::string CFormat(const std::string& directive, T value) {
  char small[64];
  const int n = std::snprintf(small, sizeof small, directive.c_str(), value);
  if (n < 0) {
    throw FormatError("formatting failed");
  }
  // snprintf returns the full length without the terminator, so 63 characters fit in the buffer
  // and 64 do not. Longer output is formatted a second time into a string of n + 1 bytes, and the
  // terminator is then cut off.
  if (static_cast<size_t>(n) < sizeof small) {
    return std::string(small, static_cast<size_t>(n));
  }
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), directive.c_str(), value);
  out.resize(static_cast<size_t>(n));
  return out;
}

size_t CountCodePoints(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    // Bytes of the form 10xxxxxx continue a character; counting all others gives the code points.
    // The two bytes C3 A9 count as one.
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  return n;
}

// Byte length of the first `count` code points.
size_t PrefixBytes(std::string_view text, size_t count) {
  // Takes one lead byte and its continuation bytes per round, so a cut never splits a character. A
  // count beyond the end gives the whole length.
  size_t pos = 0;
  while (pos < text.size() && count > 0) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
      ++pos;
    }
    --count;
  }
  return pos;
}

// The precision cuts first, then the width pads what is left: "%-5.2s" with "abcd" gives "ab" and
// three spaces. The fill is a space even with the "0" flag.
std::string Pad(const Conversion& conv, std::string_view text) {
  if (conv.precision >= 0) {
    text = text.substr(0, PrefixBytes(text, static_cast<size_t>(conv.precision)));
  }
  const size_t length = CountCodePoints(text);
  if (conv.width < 0 || length >= static_cast<size_t>(conv.width)) {
    return std::string(text);
  }
  const std::string fill(static_cast<size_t>(conv.width) - length, ' ');
  const bool left = conv.flags.find('-') != std::string::npos;
  return left ? std::string(text) + fill : fill + std::string(text);
}

unsigned long long AsUnsigned(const FormatArg& arg) {
  if (arg.kind == Kind::Unsigned) {
    return arg.unsignedValue;
  }
  // A negative value reads as its two's complement in the argument's width.
  const auto bits = static_cast<unsigned long long>(arg.signedValue);
  // Shifting a 64-bit one by 64 is undefined, so the full width returns before the mask. For
  // narrower types the mask removes the sign extension: -1 from a 2-byte integer becomes 0xFFFF,
  // or 65535.
  if (arg.byteWidth >= 8) {
    return bits;
  }
  return bits & ((1ULL << (arg.byteWidth * 8)) - 1);
}

std::string Render(const Conversion& conv, const FormatArg& arg) {
  switch (conv.conversion) {
    case 'd':
    case 'i':
      // An unsigned argument is printed with 'u' even for "%d", so a value above the signed
      // maximum does not come out negative.
      if (arg.kind == Kind::Unsigned) {
        return CFormat(PrintfDirective(conv, "ll", 'u'), arg.unsignedValue);
      }
      return CFormat(PrintfDirective(conv, "ll", 'd'), arg.signedValue);
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      return CFormat(PrintfDirective(conv, "ll", conv.conversion), AsUnsigned(arg));
    case 'c': {
      const char c = static_cast<char>(arg.kind == Kind::Unsigned
                                           ? arg.unsignedValue
                                           : static_cast<unsigned long long>(arg.signedValue));
      Conversion plain = conv;
      // A precision has no meaning for one character; left in place, "%.0c" would cut it away in
      // Pad.
      plain.precision = -1;
      return Pad(plain, std::string_view(&c, 1));
    }
    case 's':
      return Pad(conv, arg.text);
    case 'p':
      return CFormat(PrintfDirective(conv, "", 'p'), arg.pointer);
    default:
      // After Accepts only the floating-point conversions get here. The "L" matches floatValue,
      // which is a long double whatever type the caller passed.
      return CFormat(PrintfDirective(conv, "L", conv.conversion), arg.floatValue);
  }
}

}  // namespace

std::string FormatArgs(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  // Only an estimate to save reallocations; longer output still grows the string.
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  size_t pos = 0;
  while (pos < format.size()) {
    const size_t percent = format.find('%', pos);
    out.append(format.substr(
        pos, percent == std::string_view::npos ? std::string_view::npos : percent - pos));
    if (percent == std::string_view::npos) {
      break;
    }
    pos = percent;
    // "%%" is handled before the parser, which would reject it, and it uses up no argument.
    if (pos + 1 < format.size() && format[pos + 1] == '%') {
      out += '%';
      pos += 2;
      continue;
    }
    const Conversion conv = ParseConversion(format, pos);
    if (next >= args.size()) {
      throw FormatError("no argument for the conversion \"" + std::string(conv.source) + "\"");
    }
    const FormatArg& arg = args[next];
    if (!Accepts(conv.conversion, arg.kind)) {
      throw FormatError("argument " + std::to_string(next + 1) + " (" + KindName(arg.kind) +
                        ") does not fit the conversion \"" + std::string(conv.source) + "\"");
    }
    out += Render(conv, arg);
    ++next;
  }
  // Each conversion takes exactly one argument in order, so an index short of the end means the
  // format has too few conversions.
  if (next < args.size()) {
    throw FormatError(std::to_string(args.size() - next) + " argument(s) left over by the format");
  }
  return out;
}

}  // namespace orvex
