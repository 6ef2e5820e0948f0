// Records handed to pages as objects: field names, order, and 32-bit wrapping
// of 64-bit fields.
#include <gtest/gtest.h>

#include "host/core/bridge/records.h"

namespace orvex {
namespace {

// The records are built positionally, so the arguments follow each struct's member order, and the
// text comparison fixes the order of the JSON fields as well as their names. TRect goes Left, Top,
// Right, Bottom, but TMonitorData goes Left, Right, Top, Bottom.
TEST(RecordToJSObject, EveryRecordFieldByFieldInOrder) {
  EXPECT_EQ(RecordToJSObject(TRect{1, 2, 30, -40}).text(),
            R"({"Left":1,"Top":2,"Right":30,"Bottom":-40})");
  EXPECT_EQ(RecordToJSObject(TMonitorData{1, true, 0, 1920, 0, 1080}).text(),
            R"({"Index":1,"Primary":true,"Left":0,"Right":1920,"Top":0,"Bottom":1080})");
  EXPECT_EQ(RecordToJSObject(TDesktopSize{3840, 1080}).text(), R"({"Width":3840,"Height":1080})");
  EXPECT_EQ(RecordToJSObject(TFileDetailInfo{"/tmp/a \"b\".txt", 12}).text(),
            R"({"Path":"/tmp/a \"b\".txt","FileSize":12})");
  EXPECT_EQ(RecordToJSObject(TImageDetailInfo{640, 480}).text(), R"({"Width":640,"Height":480})");
  // AutoHide is expected as the number 0, unlike Primary above, which is written as true.
  EXPECT_EQ(RecordToJSObject(TSystemTaskBarInfo{40, 0}).text(), R"({"Height":40,"AutoHide":0})");
  // The text checks alone would not tell an object from a string holding the same JSON.
  EXPECT_EQ(RecordToJSObject(TRect{}).kind(), bridge::ValueKind::Object);
}

// Only the low 32 bits survive, read as signed: 4294967301 is 2^32 + 5 and becomes 5, while 2^31
// sets the sign bit and becomes -2147483648.
TEST(RecordToJSObject, SixtyFourBitFieldsWrapToThirtyTwo) {
  struct Case {
    int64_t size;
    const char* seen;
  } cases[] = {
      {2147483647LL, "2147483647"}, {2147483648LL, "-2147483648"},  // 2^31
      {4294967295LL, "-1"},                                         // 2^32 - 1
      {4294967296LL, "0"},                                          // 2^32
      {4294967296LL + 5, "5"},      {-1, "-1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RecordToJSObject(TFileDetailInfo{"f", c.size}).text(),
              std::string(R"({"Path":"f","FileSize":)") + c.seen + "}")
        << c.size;
  EXPECT_EQ(RecordToJSObject(TImageDetailInfo{2147483648LL, 3}).text(),
            R"({"Width":-2147483648,"Height":3})");
}

// A struct with no registered fields still compiles here and gives Null at run time.
TEST(RecordToJSObject, TypeWithoutDescriptionIsNull) {
  struct Unknown {
    int x = 1;
  };
  EXPECT_EQ(RecordToJSObject(Unknown{}).kind(), bridge::ValueKind::Null);
}

}  // namespace
}  // namespace orvex
