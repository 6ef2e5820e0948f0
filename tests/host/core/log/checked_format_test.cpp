// The checked printf formatter: what it formats and what it refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "host/core/log/checked_format.h"

namespace orvex {
namespace {

// An unscoped enum, to show that %d prints its number, 2.
enum Colour { kRed = 2 };

// The argument's own type decides how an integer is read, not the length in the format: %d prints
// ULLONG_MAX in full, and %u turns int8_t{-1} into 255, not 4294967295.
TEST(CheckedFormat, FormatsLikePrintfForMatchingArguments) {
  const std::string text = "text";
  const std::string_view view = "view";
  char buffer[] = "array";
  // A null C string prints as empty text.
  const char* none = nullptr;
  int value = 0;
  struct Case {
    std::string got;
    std::string expected;
  };
  // Width and precision of %s count characters, not bytes: two é take four bytes, yet %4s still
  // adds two spaces, and %.1s keeps a whole three-byte character. A std::string keeps its embedded
  // NUL. In the last row the 23-character time stamp gets seven spaces to fill %30s.
  const Case cases[] = {
      {FormatChecked("plain"), "plain"},
      {FormatChecked("100%%"), "100%"},
      {FormatChecked("%d|%i|%5d|%-5d|%05d|%+d", 42, -7, 3, 3, 3, 3), "42|-7|    3|3    |00003|+3"},
      {FormatChecked("%ld %lld %hd %zu", 1L, LLONG_MIN, short{-2}, size_t{9}),
       "1 -9223372036854775808 -2 9"},
      {FormatChecked("%u %u %x %X %o %#x", 7u, -1, 255, 255u, 8, 255),
       "7 4294967295 ff FF 10 0xff"},
      {FormatChecked("%u %x", int8_t{-1}, int64_t{-1}), "255 ffffffffffffffff"},
      {FormatChecked("%d", ULLONG_MAX), "18446744073709551615"},
      {FormatChecked("%d %d %c %c", true, kRed, 'A', 66), "1 2 A B"},
      {FormatChecked("%s|%s|%s|%s|%s", text, view, "lit", buffer, none), "text|view|lit|array|"},
      {FormatChecked("[%8s][%-6s][%.2s]", "ab", "cd", "efgh"), "[      ab][cd    ][ef]"},
      {FormatChecked("[%4s][%.1s]", "\xC3\xA9\xC3\xA9", "\xE4\xBD\xA0\xE5\xA5\xBD"),
       "[  \xC3\xA9\xC3\xA9][\xE4\xBD\xA0]"},
      {FormatChecked("%.2f %e %g %5.1f", 3.14159, 1.5, 0.25f, 2.0), "3.14 1.500000e+00 0.25   2.0"},
      {FormatChecked("%s", std::string("a\0b", 3)), std::string("a\0b", 3)},
      {FormatChecked("%30s %6d %6d %20s %s", "2024-03-05 07:08:09:045", 12, 345, "", "x"),
       "       2024-03-05 07:08:09:045     12    345                      x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.expected);
  }
  // The address differs from run to run, so just the prefix is compared.
  EXPECT_EQ(FormatChecked("%p", &value).substr(0, 2), "0x");
}

// Each row is a call that printf would answer with undefined behaviour, or whose format and
// arguments disagree. The formatter has to throw FormatError instead of returning text.
TEST(CheckedFormat, RefusesWhatPrintfWouldMisread) {
  struct Case {
    const char* label;
    // Wrapped in a function so that the call runs inside the try block below, not while the table
    // is being built.
    std::function<std::string()> call;
    // A fragment of the message, which ties each row to its own reason for refusal.
    const char* reasonPart;
  };
  const Case cases[] = {
      {"text for %d", [] { return FormatChecked("%d", "7"); }, "does not fit"},
      {"number for %s", [] { return FormatChecked("%s", 7); }, "does not fit"},
      {"integer for %f", [] { return FormatChecked("%f", 7); }, "does not fit"},
      {"float for %d", [] { return FormatChecked("%d", 7.0); }, "does not fit"},
      {"pointer for %s",
       [] {
         // Printf would read the bytes of this int as text.
         static int v;
         return FormatChecked("%s", &v);
       },
       "does not fit"},
      {"text for %p", [] { return FormatChecked("%p", "x"); }, "does not fit"},
      {"missing argument", [] { return FormatChecked("%s %s", "one"); }, "no argument"},
      {"extra argument", [] { return FormatChecked("%s", "one", "two"); }, "left over"},
      {"no conversion but an argument", [] { return FormatChecked("plain", 1); }, "left over"},
      {"trailing percent", [] { return FormatChecked("50%"); }, "ends inside"},
      {"trailing flags", [] { return FormatChecked("%-08"); }, "ends inside"},
      {"%n writes memory",
       [] {
         // An int pointer is just what %n takes, so the refusal comes from the conversion and not
         // from a type mismatch.
         static int v;
         return FormatChecked("%n", &v);
       },
       "unsupported"},
      {"unknown conversion", [] { return FormatChecked("%y", 1); }, "unsupported"},
      {"star width", [] { return FormatChecked("%*d", 3, 4); }, "not supported"},
      {"huge width", [] { return FormatChecked("%999999999d", 1); }, "too large"},
  };
  for (const Case& c : cases) {
    try {
      const std::string result = c.call();
      // Reached only when nothing was thrown; the label and the text show which row got through.
      ADD_FAILURE() << c.label << " was formatted as \"" << result << "\"";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reasonPart), std::string::npos)
          << c.label << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace orvex
