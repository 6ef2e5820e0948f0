#pragma once
// Small text helpers: lower-casing, leading numbers, dotted versions.
#include <string>

namespace orvex::util {

// Lower-cases A to Z and leaves every other character as it is, whatever
// locale the process has switched to.
std::wstring ToLowerText(const std::wstring& text);

// The text before the first "." (all of it when there is none) as a base-10
// integer: leading white space and a sign are allowed, the digits end at the
// first other character, no digits give 0, and values beyond the int range
// give the nearest limit.
int GetLeadingNumber(const std::wstring& text);

// Compares two dotted version texts part by part from the left, each part as a
// base-10 number read like GetLeadingNumber reads one. The first differing
// part decides; when all shared parts are equal the text with more parts is
// the greater. Every part takes part, the last one included. Returns 1 when
// `left` is the greater, -1 when `right` is, 0 when they are equal.
int CompareVersionText(const std::wstring& left, const std::wstring& right);

}  // namespace orvex::util
