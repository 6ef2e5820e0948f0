/*
 * Feeds JSON text to ParsePreloadConfig and compares the fields that come back, so these cases pin
 * down what a preload.json may contain. Three outcomes are kept apart: a filled config, an empty
 * result when the text or its url is unusable, and an OutsideJsonLimitError when the text is too
 * deep or too large. A wrong optional member falls into the first group: it costs that member its
 * value and leaves the rest of the description in force.
 */
#include "host/core/startup/preload_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/text/outside_json.h"

namespace orvex {
namespace {

// The JSON gives Height before Width and spells the last flag "Transparent", while the field read
// here is TransParent. The distinct sizes 392 and 632 would expose a swap of the two.
TEST(PreloadConfig, ReadsTheShippedDescription) {
  const auto config = ParsePreloadConfig(R"({
    "version": "1.0.0.0",
    "MainWindow": {"url": "./web/index.html", "Left": 0, "Top": 0, "Height": 392,
                   "Width": 632, "Center": true, "Transparent": true}})");
  // ASSERT rather than EXPECT, because the lines below dereference the result and an empty one
  // must end the test here.
  ASSERT_TRUE(config);
  EXPECT_EQ(config->Url, "./web/index.html");
  EXPECT_EQ(config->Title, "");
  EXPECT_EQ(config->Left, 0);
  EXPECT_EQ(config->Top, 0);
  EXPECT_EQ(config->Width, 632);
  EXPECT_EQ(config->Height, 392);
  EXPECT_TRUE(config->Center);
  EXPECT_TRUE(config->TransParent);
  EXPECT_TRUE(config->TrustedOrigins.empty());
}

// Rows fill this by position, so the order is Left, Top, Width, Height: {"u", "", -5, 7, 1024,
// 768, true, false} means Left -5 and Width 1024.
struct Expected {
  std::string Url;
  std::string Title;
  std::int32_t Left, Top, Width, Height;
  bool Center, TransParent;
};

TEST(PreloadConfig, DefaultsAndConversions) {
  struct Case {
    const char* name;
    const char* windowMembers;  // inside "MainWindow", after "url"
    Expected expected;
  };
  // A member of the wrong type, out of range or misspelled takes its default: position 0, size 800
  // by 600, flags false, title empty. There is no conversion between types, so "640", 640.5 and
  // even 3.0 are refused for an integer, and 1 is refused for a flag. Values do not wrap:
  // -2147483649 cut to 32 bits would be 2147483647, yet Left must be 0. Sizes must also be
  // positive, whereas a negative Left such as -3 is kept.
  const std::vector<Case> cases = {
      {"url only", "", {"u", "", 0, 0, 800, 600, false, false}},
      {"every member",
       R"("Left": -5, "Top": 7, "Width": 1024, "Height": 768, "Center": true,
                          "Transparent": false)",
       {"u", "", -5, 7, 1024, 768, true, false}},
      {"width as a word",
       R"("Width": "wide", "Height": 300)",
       {"u", "", 0, 0, 800, 300, false, false}},
      {"width as numeric text", R"("Width": "640")", {"u", "", 0, 0, 800, 600, false, false}},
      {"fractional number",
       R"("Width": 640.5, "Left": 3.0)",
       {"u", "", 0, 0, 800, 600, false, false}},
      {"beyond 32 bits",
       R"("Width": 4294967296, "Left": -2147483649)",
       {"u", "", 0, 0, 800, 600, false, false}},
      {"32-bit limits",
       R"("Width": 2147483647, "Left": -2147483648)",
       {"u", "", -2147483648, 0, 2147483647, 600, false, false}},
      {"null and objects",
       R"("Top": null, "Height": {}, "Center": null)",
       {"u", "", 0, 0, 800, 600, false, false}},
      {"booleans as numbers and text",
       R"("Center": 1, "Transparent": "true")",
       {"u", "", 0, 0, 800, 600, false, false}},
      {"booleans as numbers for integers",
       R"("Left": true)",
       {"u", "", 0, 0, 800, 600, false, false}},
      {"names are case-sensitive",
       R"("width": 10, "center": true, "transparent": true)",
       {"u", "", 0, 0, 800, 600, false, false}},
      {"title when text", R"("Title": "My App")", {"u", "My App", 0, 0, 800, 600, false, false}},
      {"title not text", R"("Title": 5)", {"u", "", 0, 0, 800, 600, false, false}},
      {"zero and negative sizes",
       R"("Width": 0, "Height": -20, "Left": -3)",
       {"u", "", -3, 0, 800, 600, false, false}},
      {"number beyond any type keeps only its own default",
       R"("Width": 1e999, "Height": 300, "Top": -1e999, "Left": 99999999999999999999)",
       {"u", "", 0, 0, 800, 300, false, false}},
      {"number beyond any type in another member",
       R"("Extra": [1e999, {"deep": -2e400}], "Width": 640, "Title": "1e999")",
       {"u", "1e999", 0, 0, 640, 600, false, false}},
  };
  for (const auto& c : cases) {
    // The comma is added only when members follow. With an empty windowMembers a trailing comma
    // would make the text invalid JSON, and the "url only" row would test a parse error instead of
    // the defaults.
    const std::string json = std::string(R"({"MainWindow": {"url": "u")") +
                             (*c.windowMembers ? ", " : "") + c.windowMembers + "}}";
    const auto config = ParsePreloadConfig(json);
    ASSERT_TRUE(config) << c.name;
    const Expected& e = c.expected;
    EXPECT_EQ(config->Url, e.Url) << c.name;
    EXPECT_EQ(config->Title, e.Title) << c.name;
    EXPECT_EQ(config->Left, e.Left) << c.name;
    EXPECT_EQ(config->Top, e.Top) << c.name;
    EXPECT_EQ(config->Width, e.Width) << c.name;
    EXPECT_EQ(config->Height, e.Height) << c.name;
    EXPECT_EQ(config->Center, e.Center) << c.name;
    EXPECT_EQ(config->TransParent, e.TransParent) << c.name;
  }
}

// A url that is text is the one member the window cannot do without, and names match by exact
// case, so "URL" and "mainwindow" count as absent. All these inputs must give an empty result and
// not an exception.
TEST(PreloadConfig, UnreadableDescriptions) {
  const std::vector<const char*> cases = {
      "",
      "not json",
      R"({"MainWindow": {"url": "u")",  // cut short
      "[1, 2]",
      R"({"version": "1.0.0.0"})",
      R"({"MainWindow": "u"})",
      R"({"MainWindow": {"Width": 10}})",
      R"({"MainWindow": {"URL": "u"}})",
      R"({"MainWindow": {"url": 5}})",
      R"({"MainWindow": {"url": null}})",
      R"({"mainwindow": {"url": "u"}})",
      "{\"MainWindow\": {\"url\": \"\xFF\"}}",  // not UTF-8
  };
  for (const char* json : cases) EXPECT_FALSE(ParsePreloadConfig(json)) << json;
}

// 1e999 is past the range of a double, which ends near 1.8e308, so a parser that treats the
// overflow as an error would lose the whole description. Here such numbers stand before and after
// MainWindow, and Width must still arrive as 700.
TEST(PreloadConfig, NumberBeyondAnyTypeOutsideTheWindowDoesNotRejectTheFile) {
  const auto config = ParsePreloadConfig(
      R"({"version": 1e999, "MainWindow": {"url": "u", "Width": 700}, "Size": -1E+400})");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->Width, 700);
}

// Depth and size are refused from the text, with an error that names the
// limit, before a document many times the text's size is built.
TEST(PreloadConfig, OutsideJsonLimits) {
  // The outer object adds a level to the arrays. With the limit of 64 named in the messages,
  // nested(63) reaches exactly 64 levels and passes, while nested(64) reaches 65 and is refused.
  const auto nested = [](int depth) {
    return std::string(R"({"MainWindow": {"url": "u"}, "x": )") + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  // The top-level object is the first level.
  EXPECT_TRUE(ParsePreloadConfig(nested(kMaxOutsideJsonDepth - 1)));
  struct Case {
    const char* name;
    std::string json;
    const char* message;
  };
  // The bracket row is exactly kMaxOutsideJsonBytes long, so it does not exceed the size limit and
  // must fail on depth. The last row puts that many letters inside a title, so the text around
  // them pushes it over the size limit while its nesting stays shallow.
  const std::vector<Case> cases = {
      {"one level too deep", nested(kMaxOutsideJsonDepth), "deeper than 64 levels"},
      {"a megabyte of brackets", std::string(kMaxOutsideJsonBytes, '['), "deeper than 64 levels"},
      {"over the size limit",
       std::string(R"({"MainWindow": {"url": "u", "Title": ")") +
           std::string(kMaxOutsideJsonBytes, 't') + R"("}})",
       "larger than the limit of 1048576 bytes"},
  };
  for (const auto& c : cases) {
    // Returning at all is a failure here, even with an empty result: the limits are reported by
    // exception, unlike the unreadable texts above. An exception of another type is not caught and
    // fails the test.
    try {
      (void)ParsePreloadConfig(c.json);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const OutsideJsonLimitError& e) {
      EXPECT_NE(std::string(e.what()).find("preload.json"), std::string::npos) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
  // Brackets inside text are only text, escaped quotes included.
  const auto quoted = ParsePreloadConfig(std::string(R"({"MainWindow": {"url": ")") +
                                         std::string(1000, '[') + R"(\""}})");
  // The raw string passes a backslash and a quote to the parser, so the url is 1000 brackets
  // followed by one quote. Counting those brackets as nesting would exceed the depth limit.
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->Url, std::string(1000, '[') + "\"");
}

// Entries that are not text are dropped one by one and the others keep their order. A missing
// Disk, or Folders given as a bare string, yields an empty list and does not reject the
// description.
TEST(PreloadConfig, DiskFolders) {
  const auto config = ParsePreloadConfig(
      R"({"MainWindow": {"url": "u"}, "Disk": {"Folders": ["media", "/srv/shared", 5, null]}})");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->DiskFolders, (std::vector<std::string>{"media", "/srv/shared"}));
  EXPECT_TRUE(ParsePreloadConfig(R"({"MainWindow": {"url": "u"}})")->DiskFolders.empty());
  EXPECT_TRUE(ParsePreloadConfig(R"({"MainWindow": {"url": "u"}, "Disk": {"Folders": "media"}})")
                  ->DiskFolders.empty());
}

TEST(PreloadConfig, AcceptsByteOrderMarkAndUtf8) {
  const auto config =
      ParsePreloadConfig("\xEF\xBB\xBF{\"MainWindow\": {\"url\": \"./页面/index.html\"}}");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->Url, "./页面/index.html");
}

TEST(PreloadConfig, TrustedOrigins) {
  struct Case {
    const char* bridge;
    std::vector<std::string> expected;
  };
  // The strings are kept as written: "x" is no origin, yet it passes through, while 5 and null are
  // dropped. A bare string is not taken as a list of one, and "bridge" in lower case is ignored.
  const std::vector<Case> cases = {
      {R"("Bridge": {"TrustedOrigins": ["https://a.example", "https://b.example:8443"]})",
       {"https://a.example", "https://b.example:8443"}},
      {R"("Bridge": {"TrustedOrigins": ["https://a.example", 5, null, "x"]})",
       {"https://a.example", "x"}},
      {R"("Bridge": {"TrustedOrigins": "https://a.example"})", {}},
      {R"("Bridge": [])", {}},
      {R"("bridge": {"TrustedOrigins": ["https://a.example"]})", {}},
  };
  for (const auto& c : cases) {
    const std::string json = std::string(R"({"MainWindow": {"url": "u"}, )") + c.bridge + "}";
    const auto config = ParsePreloadConfig(json);
    ASSERT_TRUE(config) << c.bridge;
    EXPECT_EQ(config->TrustedOrigins, c.expected) << c.bridge;
  }
}

TEST(PreloadConfig, AppIdAndDebug) {
  struct Case {
    const char* members;
    std::string appId;
    bool debug;
  };
  // A refused AppId becomes empty without rejecting the config, so callers cannot tell it from a
  // missing one. Path separators and a leading dot are refused, while underscores, hyphens and
  // inner dots are accepted.
  const std::vector<Case> cases = {
      {R"("AppId": "com.example.Notes", "Debug": true)", "com.example.Notes", true},
      {R"("AppId": "notes_2-beta")", "notes_2-beta", false},
      {R"("AppId": "../elsewhere")", "", false},
      {R"("AppId": ".hidden")", "", false},
      {R"("AppId": "a/b")", "", false},
      {R"("AppId": "")", "", false},
      {R"("AppId": 5, "Debug": "yes")", "", false},
      {R"("Debug": false)", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    const auto config =
        ParsePreloadConfig(std::string(R"({"MainWindow": {"url": "u"}, )") + c.members + "}");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->AppId, c.appId);
    EXPECT_EQ(config->Debug, c.debug);
  }
  // The length limit is inclusive: 128 characters pass and 129 fail. A hyphen is refused as the
  // first character although "notes_2-beta" is fine.
  EXPECT_TRUE(IsValidAppId(std::string(128, 'a')));
  EXPECT_FALSE(IsValidAppId(std::string(129, 'a')));
  EXPECT_FALSE(IsValidAppId("a b"));
  EXPECT_FALSE(IsValidAppId("-a"));
}

}  // namespace
}  // namespace orvex
