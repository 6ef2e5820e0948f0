#pragma once
// printf-style formatting that cannot crash. Every conversion is checked at
// run time against the type of the argument it consumes; a mismatch, a
// missing or a left-over argument, or a malformed conversion throws
// FormatError instead of reaching the C library with the wrong type.
//
// Supported: flags "-+ #0", a width, a precision, any length modifier (it is
// ignored: the argument's own type decides) and the conversions
//   d i        integers (and char, bool, enums)
//   u o x X    integers, negative values reinterpreted in their own width
//   c          char or integer
//   s          std::string, std::string_view, const char* (null = empty)
//   f F e E g G a A   floating point
//   p          pointers
//   %%         a percent sign
// For "%s" and "%c" the width and precision count characters (UTF-8 code
// points), not bytes, so multi-byte text lines up.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvex {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument reduced to what a conversion needs to know about it.
struct FormatArg {
  enum class Kind { Signed, Unsigned, Char, Floating, Text, Pointer };
  Kind kind = Kind::Signed;
  long long signedValue = 0;
  unsigned long long unsignedValue = 0;
  int byteWidth = 0;  // size of the original integer, for reinterpreting negatives
  long double floatValue = 0;
  std::string_view text;
  const void* pointer = nullptr;
};

namespace format_detail {

template <class>
inline constexpr bool kUnsupported = false;

template <class T>
FormatArg MakeFormatArg(const T& value) {
  using U = std::remove_cv_t<T>;
  FormatArg arg;
  if constexpr (std::is_same_v<U, bool>) {
    arg.kind = FormatArg::Kind::Unsigned;
    arg.unsignedValue = value ? 1 : 0;
    arg.byteWidth = 1;
  } else if constexpr (std::is_same_v<U, char>) {
    arg.kind = FormatArg::Kind::Char;
    // The value keeps its sign, as printf's promotion of char to int does.
    arg.signedValue = value;  // NOLINT(bugprone-signed-char-misuse)
    arg.byteWidth = 1;
  } else if constexpr (std::is_enum_v<U>) {
    return MakeFormatArg(static_cast<std::underlying_type_t<U>>(value));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    arg.kind = FormatArg::Kind::Signed;
    arg.signedValue = value;  // NOLINT(bugprone-signed-char-misuse): int8_t is a number here
    arg.byteWidth = sizeof(U);
  } else if constexpr (std::is_integral_v<U>) {
    arg.kind = FormatArg::Kind::Unsigned;
    arg.unsignedValue = value;
    arg.byteWidth = sizeof(U);
  } else if constexpr (std::is_floating_point_v<U>) {
    arg.kind = FormatArg::Kind::Floating;
    arg.floatValue = value;
  } else if constexpr (std::is_pointer_v<std::decay_t<U>> &&
                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<std::decay_t<U>>>,
                                      char>) {
    arg.kind = FormatArg::Kind::Text;
    const char* p = value;
    arg.text = p == nullptr ? std::string_view() : std::string_view(p);
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    arg.kind = FormatArg::Kind::Text;
    arg.text = std::string_view(value);
  } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
    arg.kind = FormatArg::Kind::Pointer;
    arg.pointer = static_cast<const void*>(value);
  } else {
    static_assert(kUnsupported<U>, "this type cannot be passed to a checked format");
  }
  return arg;
}

}  // namespace format_detail

// Formats with arguments already reduced; throws FormatError.
std::string FormatArgs(std::string_view format, std::span<const FormatArg> args);

template <class... A>
std::string FormatChecked(std::string_view format, const A&... args) {
  const FormatArg list[sizeof...(A) + 1] = {format_detail::MakeFormatArg(args)..., FormatArg{}};
  return FormatArgs(format, std::span<const FormatArg>(list, sizeof...(A)));
}

}  // namespace orvex
