/*
 * Pins down lower-casing, leading-number parsing and version comparison, each through fixed inputs
 * and expected results.
 */
#include "uninstaller/util/text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>

using namespace orvex::util;

namespace {

TEST(ToLowerText, OnlyAsciiLettersChangeWhateverTheLocale) {
  const std::wstring text = L"ABC xyz 09 [\u00C9\u0391]";
  EXPECT_EQ(ToLowerText(text), L"abc xyz 09 [\u00C9\u0391]");
  // Copied into a string because the pointer setlocale returns may be invalid after the next call,
  // and the old locale has to be restored for later tests.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  EXPECT_EQ(ToLowerText(text), L"abc xyz 09 [\u00C9\u0391]");
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(ToLowerText(L""), L"");
}

// Leading spaces and a sign are accepted, reading stops at the first non-digit, and values beyond
// int clamp to INT_MAX or INT_MIN.
TEST(GetLeadingNumber, ReadsTheDecimalBeforeTheFirstDot) {
  const struct {
    std::wstring text;
    int number;
  } cases[] = {
      {L"12.3.4", 12},
      {L"7", 7},
      {L"", 0},
      {L".5", 0},
      {L"  42abc.1", 42},
      {L"-3.9", -3},
      {L"+8", 8},
      {L"abc", 0},
      {L"99999999999.1", INT_MAX},
      {L"-99999999999", INT_MIN},
      {L"0012", 12},
      {L"1 2", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(GetLeadingNumber(c.text), c.number) << c.text;
}

// Parts compare as numbers, so 1.10 is above 1.9 and 01.002 equals 1.2. When the shared parts tie,
// the longer text wins: 1.2.0 is above 1.2.
TEST(CompareVersionText, ComparesEveryPartIncludingTheLast) {
  const struct {
    std::wstring left, right;
    int result;
  } cases[] = {
      {L"1.2.3", L"1.2.3", 0}, {L"1.2.4", L"1.2.3", 1}, {L"1.2.3", L"1.2.4", -1},
      {L"1.10", L"1.9", 1},    {L"2.0", L"10.0", -1},   {L"1.2", L"1.2.0", -1},
      {L"1.2.0.0", L"1.2", 1}, {L"", L"", 0},           {L"1", L"", 1},
      {L"1.2.3", L"1.3", -1},  {L"01.002", L"1.2", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersionText(c.left, c.right), c.result) << c.left << L" vs " << c.right;
    EXPECT_EQ(CompareVersionText(c.right, c.left), -c.result) << c.right << L" vs " << c.left;
  }
}

}  // namespace
