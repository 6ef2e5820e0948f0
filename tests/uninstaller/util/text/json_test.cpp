/*
 * Exercises the JSON file helpers and the member getters. The file tests write or save documents
 * in a fresh Sandbox and read them back by wide path, so they also cover paths and failures. The
 * member test sends one table through the string, integer and boolean getters, so each row fixes
 * how one JSON type looks through all three.
 */
#include "uninstaller/util/text/json.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <fstream>
#include <iterator>

#include "tests/uninstaller/util/sandbox.h"

using namespace orvex::util;

namespace {

TEST(JsonFile, LoadsObjectsOnly) {
  Sandbox box;
  const struct {
    std::string content;
    bool loads;
  } cases[] = {
      {R"({"a": 1, "b": "\u4e2d"})", true},
      {"// a comment\n{\"a\": 1 /* inline */}", true},
      {"[1, 2]", false},
      {"42", false},
      {"{\"a\": ", false},
      {"", false},
      {std::string(5000, '[') + std::string(5000, ']'), false},  // nested past the limit
  };
  // Numbers the files case0.json, case1.json and so on, so no case reads what an earlier one left
  // behind.
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "case" + std::to_string(n++) + ".json";
    orvex::testing::WriteFileBytes(box.Path(name), c.content);
    Json::Value value;
    EXPECT_EQ(LoadJsonFile(WidePath(box, name), value), c.loads) << c.content.substr(0, 40);
  }
  // A missing file has to come back as false, like unparsable content.
  Json::Value value;
  EXPECT_FALSE(LoadJsonFile(WidePath(box, "missing.json"), value));
}

TEST(JsonFile, SavesStyledUtf8AndLoadsItBack) {
  Sandbox box;
  Json::Value value(Json::objectValue);
  value["name"] = "\xE4\xB8\xAD";
  // 2^40 needs more than 32 bits, so narrowing on the way out or back would show.
  value["size"] = Json::Int64(1) << 40;
  value["list"].append(true);
  // The test does not create out/ itself before saving into it.
  ASSERT_TRUE(SaveJsonFile(WidePath(box, "out/doc.json"), value));
  const std::string text = orvex::testing::ReadFileBytes(box.Path("out/doc.json"));
  EXPECT_EQ(text, Json::StyledWriter().write(value));
  // The styled writer escapes characters beyond ASCII.
  EXPECT_NE(text.find("\"name\" : \"\\u4e2d\""), std::string::npos);
  Json::Value back;
  ASSERT_TRUE(LoadJsonFile(WidePath(box, "out/doc.json"), back));
  EXPECT_EQ(back["name"].asString(), "\xE4\xB8\xAD");
  EXPECT_EQ(back["size"].asInt64(), Json::Int64(1) << 40);
  EXPECT_EQ(back["list"], value["list"]);
  // A bare file name with no folder part is refused.
  EXPECT_FALSE(SaveJsonFile(L"no-folder.json", value));
}

TEST(JsonMembers, ConvertByMemberType) {
  Json::Value v(Json::objectValue);
  v["int"] = 12;
  v["negative"] = Json::Int64(-5000000000);
  // The largest unsigned 64-bit value: the text getter keeps all its digits, while the integer
  // getter clamps it to INT64_MAX.
  v["huge"] = Json::UInt64(18446744073709551615ull);
  v["real"] = 2.5;
  // A real without a fraction counts as an integer and gives "3" and 3, whereas 2.5 gives "" and
  // 0.
  v["whole_real"] = 3.0;
  v["text"] = "34";
  v["text_junk"] = " -7xyz";
  v["word_true"] = "true";
  v["yes"] = true;
  v["no"] = false;
  v["null"] = Json::nullValue;
  v["object"] = Json::Value(Json::objectValue);

  const struct {
    const char* member;
    std::string text;
    int64_t number;
    bool flag;
  } cases[] = {
      {"int", "12", 12, false},
      {"negative", "-5000000000", -5000000000, false},
      {"huge", "18446744073709551615", INT64_MAX, false},
      {"real", "", 0, false},
      {"whole_real", "3", 3, false},
      {"text", "34", 34, false},
      {"text_junk", " -7xyz", -7, false},
      {"word_true", "true", 0, false},
      {"yes", "", 0, true},
      {"no", "", 0, false},
      {"null", "", 0, false},
      {"object", "", 0, false},
      {"missing", "", 0, false},
  };
  // Only a JSON true yields true: neither the number 12 nor the text "true" does.
  for (const auto& c : cases) {
    EXPECT_EQ(GetJsonString(v, c.member), c.text) << c.member;
    EXPECT_EQ(GetJsonInt64(v, c.member), c.number) << c.member;
    EXPECT_EQ(GetJsonBool(v, c.member), c.flag) << c.member;
  }
  // JsonCpp's lookup by name is meant for objects, so the getters must cope with other types and
  // give their empty results.
  const Json::Value not_object[] = {Json::Value(12), Json::Value("x"),
                                    Json::Value(Json::arrayValue)};
  for (const auto& n : not_object) {
    EXPECT_EQ(GetJsonString(n, "int"), "");
    EXPECT_EQ(GetJsonInt64(n, "int"), 0);
    EXPECT_FALSE(GetJsonBool(n, "int"));
  }
}

}  // namespace
