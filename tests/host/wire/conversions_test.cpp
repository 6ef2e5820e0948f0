// The script conversions members use to read arguments, checked against what
// the script language itself answers for the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/wire/script_conversions.h"

namespace orvex::bridge {
namespace {

// The initialisers go by position: kind, number, boolean, then text. A reordered `ValueView` would
// need these helpers changed with it. The text is a view and not a copy, so what it points at must
// outlive the value; the string literals in the tables below do.
ValueView Num(double n) { return ValueView{ValueKind::Number, n, false, {}}; }
ValueView Str(std::string_view s) { return ValueView{ValueKind::String, 0, false, s}; }
ValueView Bool(bool b) { return ValueView{ValueKind::Boolean, 0, b, {}}; }
ValueView Obj(std::string_view json) { return ValueView{ValueKind::Object, 0, false, json}; }
ValueView Arr(std::string_view json) { return ValueView{ValueKind::Array, 0, false, json}; }
// A default `ValueView` must be the undefined kind, since the table below expects it to read as
// "undefined".
const ValueView kUndefined{};
const ValueView kNull{ValueKind::Null, 0, false, {}};

TEST(NumberToString, FollowsTheScriptLayout) {
  // The rows sit around the points where the layout changes: plain digits up to 1e20 and exponent
  // form from 1e21, plain digits at 0.000001 and exponent form at 1e-7. Negative zero loses its
  // sign. 9007199254740993 has no exact double, so the literal itself already holds the ...992
  // that is expected.
  struct Case {
    double n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {42, "42"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.5, "1.5"},
      {123.456, "123.456"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1.5e21, "1.5e+21"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {2147483648.0, "2147483648"},
      {-2147483649.0, "-2147483649"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberToString(c.n), c.text) << c.text;
}

TEST(StringToNumber, AcceptsTheScriptGrammarOnly) {
  // Literals are split after "\xA0" and "\x83" because a hex escape takes in every hex digit that
  // follows, so the 8 or 9 would otherwise join it. Blank text counts as 0, a number too large
  // becomes infinite and one too small becomes 0, while a sign before a 0x prefix gives NaN.
  struct Case {
    const char* text;
    double n;  // NaN expected when n is NaN
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"42", 42},
      {" 42 ", 42},
      {"\t\n-7.5\r", -7.5},
      {"+3", 3},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1E-2", 0.01},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0b101", 5},
      {"Infinity", INFINITY},
      {"-Infinity", -INFINITY},
      {"1e400", INFINITY},
      {"-1e400", -INFINITY},
      {"1e-400", 0},
      {"\xC2\xA0"
       "8",
       8},
      {"\xE2\x80\x83"
       "9\xEF\xBB\xBF",
       9},
      {"12px", NAN},
      {"0x", NAN},
      {"-0x10", NAN},
      {"inf", NAN},
      {"nan", NAN},
      {"1e", NAN},
      {".", NAN},
      {"1,5", NAN},
      {"0b2", NAN},
  };
  for (const auto& c : cases) {
    const double got = StringToNumber(c.text);
    // NaN compares unequal even to itself, so `EXPECT_EQ` could not check these rows.
    if (std::isnan(c.n))
      EXPECT_TRUE(std::isnan(got)) << c.text;
    else
      EXPECT_EQ(got, c.n) << c.text;
  }
}

TEST(ScriptConversions, EveryKindToStringIntAndBoolean) {
  // The integer drops the fraction towards zero, wraps modulo 2^32 and is read as signed:
  // 4294967297 gives 1 and 2147483648 gives the lowest int32. Arrays go through their joined text,
  // so [7] reads as 7 and [] as 0, with null elements left empty. Truth follows other rules: "0"
  // and [] are true although their integer is 0.
  struct Case {
    ValueView v;
    const char* text;
    int32_t integer;
    bool truth;
  } cases[] = {
      {kUndefined, "undefined", 0, false},
      {kNull, "null", 0, false},
      {Num(3.9), "3.9", 3, true},
      {Num(-3.9), "-3.9", -3, true},
      {Num(0), "0", 0, false},
      {Num(NAN), "NaN", 0, false},
      {Num(2147483648.0), "2147483648", -2147483647 - 1, true},
      {Num(4294967297.0), "4294967297", 1, true},
      {Num(-4294967297.0), "-4294967297", -1, true},
      {Num(1e21), "1e+21", -559939584, true},  // 1e21 | 0
      {Str(""), "", 0, false},
      {Str("0"), "0", 0, true},
      {Str(" 12 "), " 12 ", 12, true},
      {Str("0x10"), "0x10", 16, true},
      {Str("abc"), "abc", 0, true},
      {Bool(true), "true", 1, true},
      {Bool(false), "false", 0, false},
      {Obj(R"({"a":1})"), "[object Object]", 0, true},
      {Arr("[]"), "", 0, true},
      {Arr("[7]"), "7", 7, true},
      {Arr(R"([1,"b",null,[2,3],{"x":1},true,0.5])"), "1,b,,2,3,[object Object],true,0.5", 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToString(c.v), c.text) << c.text;
    EXPECT_EQ(ToInt32(c.v), c.integer) << c.text;
    EXPECT_EQ(ToBoolean(c.v), c.truth) << c.text;
  }
}

}  // namespace
}  // namespace orvex::bridge
