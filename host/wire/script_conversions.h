#pragma once
// The script language's own conversions (ToString, ToNumber, ToInt32,
// ToBoolean), done on bridge values in C++ so that a member reading an
// argument sees exactly what the page would see: the number 1e21 read as text
// is "1e+21", the text " 0x1F " read as an integer is 31.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/wire/value.h"

namespace orvex::bridge {

// Number::toString(10): the shortest decimal that reads back as the same
// double, in the script language's layout ("1e+21", "1.5e-7", "0.000001").
std::string NumberToString(double n);

// StringToNumber: white space trimmed, "" -> 0, hex/octal/binary literals,
// "Infinity", decimal literals; anything else is NaN.
double StringToNumber(std::string_view text);

std::string ToString(const ValueView& v);
double ToNumber(const ValueView& v);
int32_t ToInt32(double n);
int32_t ToInt32(const ValueView& v);
bool ToBoolean(const ValueView& v);

}  // namespace orvex::bridge
