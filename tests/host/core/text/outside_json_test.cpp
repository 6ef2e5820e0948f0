/*
 * Checks the parser's size and depth limits, its treatment of numbers too large for a double, and
 * its answer to broken text.
 */
#include "host/core/text/outside_json.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

TEST(OutsideJson, LimitsAreCheckedOnTheTextAndNamed) {
  // The limits are 32 bytes and 3 levels. The object and its two nested arrays make exactly 3, so
  // the text below is just allowed.
  const OutsideJsonLimits small{32, 3};
  EXPECT_EQ(ParseOutsideJson(R"({"window": [[1]]})", "the answer", small),
            nlohmann::json::parse(R"({"window": [[1]]})"));
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"window": [[[1]]]})", "the answer nests arrays and objects deeper than 3 levels"},
      {R"([{"a": {"b": [1]}}])", "the answer nests arrays and objects deeper than 3 levels"},
      {std::string(33, ' '), "the answer is larger than the limit of 32 bytes"},
  };
  for (const auto& c : cases) {
    try {
      (void)ParseOutsideJson(c.text, "the answer", small);
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const OutsideJsonLimitError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(OutsideJson, NumbersBeyondEveryTypeBecomeNullAndNothingElseChanges) {
  struct Case {
    const char* text;
    const char* parsedAs;
  };
  // 1e999 overflows a double and 1e308 does not. The same digits inside a string stay, even after
  // an escaped quote, which must not be taken for the string's end.
  const Case cases[] = {
      {R"({"window": 1e999, "b": 2})", R"({"window": null, "b": 2})"},
      {R"([-1E+400,1e308,"1e999",99999999999999999999])",
       R"([null,1e308,"1e999",99999999999999999999])"},
      {R"({"s": "a\"[1e999", "n": -2e400})", R"({"s": "a\"[1e999", "n": null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseOutsideJson(c.text, "x"), nlohmann::json::parse(c.parsedAs)) << c.text;
  }
  // Broken syntax gives a discarded value, whereas an exceeded limit throws.
  EXPECT_TRUE(ParseOutsideJson("{ broken", "x").is_discarded());
}

}  // namespace
}  // namespace orvex
