/*
 * Converts bridge values to text, numbers, 32-bit integers and booleans by the script language's
 * rules. The ValueView overloads choose a path by kind: numbers are laid out by NumberToString,
 * strings are parsed by StringToNumber, and an array is first joined into text, which ToNumber
 * then parses like any other string. ToInt32 builds on ToNumber. No state is shared between calls,
 * and input that cannot be converted ends as NaN, zero or empty text.
 */
#include "host/wire/script_conversions.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace orvex::bridge {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Splits a finite, non-zero, positive double into its shortest round-trip
// digits and the decimal exponent n of the script algorithm (value =
// 0.d1d2...dk * 10^n).
void ShortestDigits(double v, std::string& digits, int& n) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a double in scientific form
  std::string_view s(buf, static_cast<size_t>(end - buf));
  const size_t e = s.find('e');
  std::string_view mantissa = s.substr(0, e);
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so the '+' of "e+03" has to be stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  digits.clear();
  for (char c : mantissa)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Scientific form has one digit before the point, while n counts from before the first digit:
  // 1500 is written "1.5e+03", which gives digits "15" and n = 4.
  n = exponent + 1;
}

bool IsJsSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point that starts at `i` (UTF-8); `len` gets its length.
char32_t DecodeAt(std::string_view s, size_t i, size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the length. A byte that is no lead, or a sequence that would run
  // past the end, counts as a single byte, so len is at least 1 and the trimming loops advance.
  size_t need = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (i + need > s.size()) need = 1;
  len = need;
  if (need == 1) return b;
  // The shift leaves just the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  char32_t c = b & (0x7F >> need);
  for (size_t k = 1; k < need; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

std::string_view TrimJsSpace(std::string_view s) {
  size_t len = 0;
  while (!s.empty() && IsJsSpace(DecodeAt(s, 0, len))) s.remove_prefix(len);
  while (!s.empty()) {
    size_t start = s.size() - 1;  // step back to the start of the last code point
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (!IsJsSpace(DecodeAt(s, start, len))) break;
    // Removes the whole code point: for a trailing U+3000 (E3 80 80) start lies three bytes before
    // the end, so three bytes go.
    s.remove_suffix(s.size() - start);
  }
  return s;
}

double RadixLiteral(std::string_view digits, int radix) {
  if (digits.empty()) return kNaN;
  // Summed as a double, so a long literal loses precision instead of wrapping round.
  double value = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'z' ? c - 'a' + 10
            : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                   : 99;
    // The 99 given to non-digits fails for every radix used here. One bad character spoils the
    // whole literal: "0b12" is NaN because 2 is not below 2.
    if (d >= radix) return kNaN;
    value = value * radix + d;
  }
  return value;
}

double DecimalLiteral(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    // The sign is removed because from_chars refuses a leading '+', and applied again on return,
    // so "-0" gives negative zero.
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "Infinity") return negative ? -INFINITY : INFINITY;
  // Validate the grammar ourselves: from_chars also takes "inf", "nan" and
  // hexadecimal forms the script language rejects here.
  size_t i = 0, intDigits = 0, fracDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
  }
  // Digits may be missing on one side of the point but not on both: "5." and ".5" pass, "." does
  // not.
  if (intDigits + fracDigits == 0) return kNaN;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    size_t expDigits = 0;
    // The exponent stops growing once it reaches 100000, so a long run of digits cannot overflow
    // it; the remaining digits are still consumed.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++expDigits)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (expDigits == 0) return kNaN;
    if (expNegative) exponent = -exponent;
  }
  // Leftover text makes the whole input NaN, so "12px" does not read as 12.
  if (i != s.size()) return kNaN;
  double value = 0;
  auto [ptr, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  (void)ptr;
  // from_chars reports overflow and underflow with the same code and leaves value untouched, so
  // the two have to be told apart here.
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinity, too small zero: decide by the power of ten
    // of the first significant digit.
    long long firstSignificant = 0;  // index among all mantissa digits
    for (size_t k = 0, digit = 0; k < s.size() && s[k] != 'e' && s[k] != 'E'; ++k) {
      if (s[k] == '.') continue;
      if (s[k] != '0') {
        firstSignificant = static_cast<long long>(digit);
        break;
      }
      ++digit;
    }
    // "25e400" gives 2 - 0 - 1 + 400 = 401, hence infinity; "0.001e-400" has its first significant
    // digit at index 3 and gives 1 - 3 - 1 - 400 = -403, hence zero.
    const long long magnitude = static_cast<long long>(intDigits) - firstSignificant - 1 + exponent;
    value = magnitude > 0 ? INFINITY : 0.0;
  }
  return negative ? -value : value;
}

void AppendArrayText(std::string& out, const nlohmann::json& array, int depth);

void AppendElementText(std::string& out, const nlohmann::json& e, int depth) {
  switch (e.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      break;
    case nlohmann::json::value_t::string:
      out += e.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::boolean:
      out += e.get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // Integers also pass through double, so those beyond 2^53 round as script numbers do.
      out += NumberToString(e.get<double>());
      break;
    case nlohmann::json::value_t::array:
      AppendArrayText(out, e, depth + 1);
      break;
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::binary:
      out += "[object Object]";
      break;
  }
}

// Array.prototype.toString: the elements joined with commas, null and
// undefined as empty text.
void AppendArrayText(std::string& out, const nlohmann::json& array, int depth) {
  // The outermost array has depth 0; arrays nested deeper than 64 add no text, which bounds the
  // recursion.
  if (depth > 64) return;
  bool first = true;
  for (const auto& e : array) {
    // The comma is written before the element is looked at, so empty elements keep their place:
    // [1,null,[2,3]] becomes "1,,2,3".
    if (!first) out += ',';
    first = false;
    AppendElementText(out, e, depth);
  }
}

std::string ArrayToString(std::string_view json) {
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an array and
  // so ends as empty text.
  auto parsed = nlohmann::json::parse(json, nullptr, false);
  std::string out;
  if (parsed.is_array()) AppendArrayText(out, parsed, 0);
  return out;
}

}  // namespace

std::string NumberToString(double n) {
  if (std::isnan(n)) return "NaN";
  if (n == 0) return "0";  // also -0
  if (std::isinf(n)) return n < 0 ? "-Infinity" : "Infinity";
  std::string out;
  if (n < 0) {
    out += '-';
    n = -n;
  }
  std::string digits;
  int e = 0;
  // ShortestDigits needs a finite positive number, which the early returns and the sign change
  // above ensure.
  ShortestDigits(n, digits, e);
  const int k = static_cast<int>(digits.size());
  if (k <= e && e <= 21) {
    // 1500 has digits "15", so k = 2 and e = 4, and two zeros are added.
    out += digits;
    out.append(static_cast<size_t>(e - k), '0');
  } else if (0 < e && e <= 21) {
    // The point falls inside the digits: 12.5 has digits "125" and e = 2.
    out.append(digits, 0, static_cast<size_t>(e));
    out += '.';
    out.append(digits, static_cast<size_t>(e));
  } else if (-6 < e && e <= 0) {
    out += "0.";
    // 0.000001 has digits "1" and e = -5, so five zeros follow the point.
    out.append(static_cast<size_t>(-e), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    // The exponent is e - 1 because one digit stands before the point: 1.5e-7 has e = -6. The sign
    // is written by hand since a plus is required too.
    out += e - 1 < 0 ? '-' : '+';
    out += std::to_string(std::abs(e - 1));
  }
  return out;
}

double StringToNumber(std::string_view text) {
  std::string_view s = TrimJsSpace(text);
  if (s.empty()) return 0;
  // A radix prefix counts only at the very start: "-0x1F" goes to DecimalLiteral, which stops at
  // the 'x' and returns NaN. A bare "0x" takes the same way.
  if (s.size() > 2 && s[0] == '0') {
    switch (s[1]) {
      case 'x':
      case 'X':
        return RadixLiteral(s.substr(2), 16);
      case 'o':
      case 'O':
        return RadixLiteral(s.substr(2), 8);
      case 'b':
      case 'B':
        return RadixLiteral(s.substr(2), 2);
      default:
        break;
    }
  }
  return DecimalLiteral(s);
}

std::string ToString(const ValueView& v) {
  switch (v.kind) {
    case ValueKind::Undefined:
      return "undefined";
    case ValueKind::Null:
      return "null";
    case ValueKind::Number:
      return NumberToString(v.number);
    case ValueKind::Boolean:
      return v.boolean ? "true" : "false";
    case ValueKind::String:
      return std::string(v.text);
    case ValueKind::Object:
      return "[object Object]";
    case ValueKind::Array:
      return ArrayToString(v.text);
  }
  return {};
}

double ToNumber(const ValueView& v) {
  switch (v.kind) {
    case ValueKind::Undefined:
      return kNaN;
    case ValueKind::Null:
      return 0;
    case ValueKind::Number:
      return v.number;
    case ValueKind::Boolean:
      return v.boolean ? 1 : 0;
    case ValueKind::String:
      return StringToNumber(v.text);
    case ValueKind::Object:
      return kNaN;
    case ValueKind::Array:
      // Going through text makes [] zero, [5] five and [1,2] NaN, because "1,2" is no number.
      return StringToNumber(ArrayToString(v.text));
  }
  return kNaN;
}

int32_t ToInt32(double n) {
  if (!std::isfinite(n)) return 0;
  double t = std::trunc(n);
  constexpr double k2to32 = 4294967296.0;
  double m = std::fmod(t, k2to32);
  // fmod keeps the sign of its first operand, and converting a negative double to unsigned is
  // undefined, so the value is moved into 0..2^32-1 first: -1 becomes 4294967295 and comes back as
  // -1, while 4294967297 wraps to 1.
  if (m < 0) m += k2to32;
  const auto u = static_cast<uint32_t>(m);
  return static_cast<int32_t>(u);
}

int32_t ToInt32(const ValueView& v) {
  if (v.kind == ValueKind::Number) return ToInt32(v.number);
  return ToInt32(ToNumber(v));
}

bool ToBoolean(const ValueView& v) {
  switch (v.kind) {
    case ValueKind::Undefined:
    case ValueKind::Null:
      return false;
    case ValueKind::Number:
      return !(v.number == 0 || std::isnan(v.number));
    case ValueKind::Boolean:
      return v.boolean;
    case ValueKind::String:
      // Only the length matters, so the texts "0" and "false" are both true.
      return !v.text.empty();
    case ValueKind::Object:
    case ValueKind::Array:
      return true;
  }
  return false;
}

}  // namespace orvex::bridge
