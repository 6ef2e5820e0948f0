/*
 * Checks the rules that turn script arguments and window states into the host's values: state
 * codes, opacity, addresses, rectangles and dialog texts. The small helpers build argument values,
 * and Call wraps them in the call context that the readers take. No window is opened, so each rule
 * is tested on plain values.
 */
#include "host/core/window/window_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

using bridge::ValueKind;
using bridge::ValueView;

// Each helper fills the one field its kind uses: number, flag or text. An object is carried as its
// JSON text.
ValueView Text(std::string_view s) { return {ValueKind::String, 0, false, s}; }
ValueView Number(double n) { return {ValueKind::Number, n, false, {}}; }
ValueView Bool(bool b) { return {ValueKind::Boolean, 0, b, {}}; }
ValueView Object(std::string_view json) { return {ValueKind::Object, 0, false, json}; }

bridge::CallContext Call(const std::vector<ValueView>& args) {
  return bridge::CallContext(1, 0x400001, bridge::CallKind::Function, args, nullptr);
}

TEST(WindowRules, TheTwoStateScalesDifferOnlyForANormalWindow) {
  struct Case {
    const char* name;
    // The flags are minimised, viewable and maximised, in that order. Minimised is judged first,
    // then not viewable, then maximised, which is why a hidden maximised window gives 3 and not 2.
    ObservedWindowState state;
    int function;
    int property;
  } cases[] = {
      {"normal", {false, true, false}, 0, 4},
      {"minimised (unmapped on X11)", {true, false, false}, 1, 1},
      {"minimised from maximised", {true, false, true}, 1, 1},
      {"maximised", {false, true, true}, 2, 2},
      {"hidden", {false, false, false}, 3, 3},
      {"hidden while maximised", {false, false, true}, 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetWindowStateCode(c.state), c.function) << c.name;
    EXPECT_EQ(WindowStatePropertyCode(c.state), c.property) << c.name;
  }
}

TEST(WindowRules, StateCodesOutsideOneToFourRestore) {
  EXPECT_EQ(StateActionForCode(1), WindowStateAction::Minimize);
  EXPECT_EQ(StateActionForCode(2), WindowStateAction::Maximize);
  EXPECT_EQ(StateActionForCode(3), WindowStateAction::Hide);
  EXPECT_EQ(StateActionForCode(4), WindowStateAction::ShowNormal);
  // 0 restores, although it is also the code GetWindowStateCode gives for a normal window; showing
  // normally is 4.
  for (int code : {0, 5, -1, 9, INT32_MIN})
    EXPECT_EQ(StateActionForCode(code), WindowStateAction::Restore) << code;
}

TEST(WindowRules, TransparencyZeroIsOpaqueAndOutOfRangeValuesToo) {
  EXPECT_DOUBLE_EQ(OpacityForTransparency(0), 1.0);
  EXPECT_DOUBLE_EQ(OpacityForTransparency(255), 0.0);
  // Opacity is (255 - 51) / 255, or 0.8.
  EXPECT_DOUBLE_EQ(OpacityForTransparency(51), 204.0 / 255.0);
  // Values out of range are not clamped: 256 gives a fully opaque window, not an invisible one.
  for (int v : {256, -1, 100000, INT32_MIN}) EXPECT_DOUBLE_EQ(OpacityForTransparency(v), 1.0) << v;
}

TEST(WindowRules, AddressesWithoutASchemeAreTakenFromTheResourceFolder) {
  const std::string folder = "/opt/app/resource/";
  EXPECT_EQ(OpenWindowAddress("second.html", folder), "/opt/app/resource/second.html");
  // The dot in the first folder name does not make it a scheme.
  EXPECT_EQ(OpenWindowAddress("app.pkg/web/second.html", folder),
            "/opt/app/resource/app.pkg/web/second.html");
  EXPECT_EQ(OpenWindowAddress("https://example.com/x", folder), "https://example.com/x");
  EXPECT_EQ(OpenWindowAddress("orvex://app/opt/app/resource/a.html", folder),
            "orvex://app/opt/app/resource/a.html");
  // A folder given without its final slash gets one before the name is joined.
  EXPECT_EQ(OpenWindowAddress("page.html", "/opt/app/resource"), "/opt/app/resource/page.html");
}

TEST(WindowRules, ObjectPropertiesReadAsScriptIntegers) {
  // The values follow script conversion: 10.9 loses its fraction, the string is read as
  // hexadecimal, and -3000000000 + 4294967296 = 1294967296.
  const auto obj = Object(R"({"Left":10.9,"Top":"0x10","Right":-3e9,"Bottom":true,"X":null})");
  EXPECT_EQ(ObjectPropertyInt(obj, "Left"), 10);
  EXPECT_EQ(ObjectPropertyInt(obj, "Top"), 16);
  EXPECT_EQ(ObjectPropertyInt(obj, "Right"), 1294967296);  // ToInt32 wraps
  EXPECT_EQ(ObjectPropertyInt(obj, "Bottom"), 1);
  EXPECT_EQ(ObjectPropertyInt(obj, "X"), 0);
  EXPECT_EQ(ObjectPropertyInt(obj, "Missing"), 0);
  EXPECT_EQ(ObjectPropertyInt(obj, "left"), 0);  // property names are case-sensitive
  // Text that looks like JSON is not searched for properties; a value that is not an object gives
  // 0.
  EXPECT_EQ(ObjectPropertyInt(Text("{\"Left\":5}"), "Left"), 0);
  EXPECT_EQ(ObjectPropertyInt(Number(5), "Left"), 0);
}

TEST(WindowRules, OpenWindowStartsFromItsDefaultsAndReadsWhatWasPassed) {
  // One request is reused for both successful reads, so the second must overwrite what the first
  // left there. Argument 0 is the function's name, and the address follows it.
  OpenWindowRequest r;
  {
    std::vector<ValueView> args{Text("OpenWindow"), Text("a.html")};
    ASSERT_TRUE(ReadOpenWindowRequest(Call(args), r));
    EXPECT_EQ(r.address, "a.html");
    // Size is checked as a difference, so the default position is left open.
    EXPECT_EQ(r.rect.Right - r.rect.Left, 800);
    EXPECT_EQ(r.rect.Bottom - r.rect.Top, 600);
    EXPECT_TRUE(r.center);
    EXPECT_TRUE(r.show);
    EXPECT_FALSE(r.transparent);
  }
  {
    std::vector<ValueView> args{Text("OpenWindow"),
                                Text("b.html"),
                                Object(R"({"Left":5,"Top":6,"Right":305,"Bottom":206})"),
                                Bool(false),
                                Number(0),
                                Text("x")};
    ASSERT_TRUE(ReadOpenWindowRequest(Call(args), r));
    EXPECT_EQ(r.rect.Left, 5);
    EXPECT_EQ(r.rect.Top, 6);
    EXPECT_EQ(r.rect.Right, 305);
    EXPECT_EQ(r.rect.Bottom, 206);
    EXPECT_FALSE(r.center);
    EXPECT_FALSE(r.show);        // ToBoolean(0)
    EXPECT_TRUE(r.transparent);  // ToBoolean("x")
  }
  // A missing or an empty address makes the read fail.
  std::vector<ValueView> nameOnly{Text("OpenWindow")};
  EXPECT_FALSE(ReadOpenWindowRequest(Call(nameOnly), r));
  std::vector<ValueView> empty{Text("OpenWindow"), Text("")};
  EXPECT_FALSE(ReadOpenWindowRequest(Call(empty), r));
}

TEST(WindowRules, ResizeKeepsADimensionAskedNegative) {
  // A negative request keeps the current size, while 0 is taken as a real size.
  EXPECT_EQ(ResizedDimension(-1, 300), 300);
  EXPECT_EQ(ResizedDimension(0, 300), 0);
  EXPECT_EQ(ResizedDimension(120, 300), 120);
}

TEST(WindowRules, DialogTextsTakeTheArgumentsInOrderOverTheDefaults) {
  const std::string hint = "\xe6\x8f\x90\xe7\xa4\xba";
  std::vector<ValueView> none;
  EXPECT_EQ(ReadDialogTexts(Call(none), false).title, hint);
  // These arguments start with the message, with no function name before it. The flag decides what
  // the second one is: the title when false, the default text when true, which moves the title to
  // third place.
  std::vector<ValueView> three{Text("m"), Text("t"), Text("ignored")};
  const DialogTexts alert = ReadDialogTexts(Call(three), false);
  EXPECT_EQ(alert.message, "m");
  EXPECT_EQ(alert.title, "t");
  const DialogTexts prompt = ReadDialogTexts(Call(three), true);
  EXPECT_EQ(prompt.message, "m");
  EXPECT_EQ(prompt.defaultText, "t");
  EXPECT_EQ(prompt.title, "ignored");
  // A message that is not a string is turned into text, and the title still falls back to its
  // default.
  std::vector<ValueView> numberMessage{Number(1.5)};
  EXPECT_EQ(ReadDialogTexts(Call(numberMessage), true).message, "1.5");
  EXPECT_EQ(ReadDialogTexts(Call(numberMessage), true).title, hint);
}

}  // namespace
}  // namespace orvex
